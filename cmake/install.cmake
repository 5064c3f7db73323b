# What `cmake --install` and `cpack -G DEB` put on a system: the program, its
# manual page, the README and docs/, and the desktop entry that lets a web
# browser hand telnet:// links to it.
include(GNUInstallDirs)

# The manual page is kept as plain man(7) source, so building it needs no
# tool beyond gzip; the version and date are filled in here. SOURCE_DATE_EPOCH
# fixes the date for a reproducible package.
string(TIMESTAMP CORVANE_MAN_DATE "%Y-%m-%d" UTC)
configure_file(docs/corvane.1.in ${CMAKE_CURRENT_BINARY_DIR}/corvane.1 @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/corvane.1.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -k -f corvane.1
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/corvane.1
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(corvane_manpage ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/corvane.1.gz)

install(TARGETS corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/corvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The manual page's source and the desktop entry are installed in their own
# places above and below; the rest of docs/ is for reading.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
        PATTERN "corvane.1.in" EXCLUDE
        PATTERN "*.desktop" EXCLUDE)
install(FILES docs/corvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Corvane calls bulletin board systems from a Linux terminal. It shows the
board through an ANSI/VT100 emulator on an 80x25 screen with code page 437
art and the 16 PC colours, answers telnet negotiation, logs in over SSH,
downloads with ZMODEM by itself, uploads with ZMODEM or as text, and keeps a
phonebook of 100 boards. A desktop entry lets web browsers open telnet://
links in it.")
set(CORVANE_PACKAGE_MAINTAINER "Corvane maintainers <maintainers@corvane.invalid>"
    CACHE STRING "The Maintainer field of the Debian package: Name <address>")
set(CPACK_PACKAGE_CONTACT "${CORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library packages the program links against, as dpkg-shlibdeps finds
# them; the clipboard helpers Shift-Insert tries are optional.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xclip | xsel | wl-clipboard")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# The package test runs in a release build of its own (scripts/test.sh
# package), apart from the sanitizer build the other tests use.
option(CORVANE_PACKAGE_TESTS "Test the Debian package built from this build folder" OFF)
if(CORVANE_PACKAGE_TESTS)
  enable_testing()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME package_deb
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/install/test_package.py
                   --build ${PROJECT_BINARY_DIR})
  set_tests_properties(package_deb PROPERTIES LABELS package TIMEOUT 900)
endif()
