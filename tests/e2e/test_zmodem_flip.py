"""ZMODEM download of 10 MB through a loopback proxy that flips one bit in every
64 KB of the server's data on its way to the program; zmodem_fixture.py has the
download and its checks."""

import harness
import zmodem_fixture


class FlipTest(zmodem_fixture.DamagedDownloadTest):
    def test_download_through_flipped_bits_recovers(self):
        self.damaged_download(["--flip-every", "65536"])


if __name__ == "__main__":
    harness.main()
