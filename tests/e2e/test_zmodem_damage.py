"""ZMODEM download of 10 MB through a loopback proxy that leaves out 10 bytes
of every 1 MB of the server's data on its way to the program, with the sender
windowed; zmodem_fixture.py has the download and its checks."""

import harness
import zmodem_fixture


class DropTest(zmodem_fixture.DamagedDownloadTest):
    def test_download_through_dropped_bytes_recovers_with_a_window(self):
        # Without a window the sender's stale stream after each loss is too
        # long for lrzsz's own receiver too.
        self.damaged_download(["--drop-every", "1048576", "--drop-count", "10"],
                              ["-w", "262144"])


if __name__ == "__main__":
    harness.main()
