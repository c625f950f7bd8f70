# Installation and the Debian package.
#
#   cmake --install BUILD [--prefix DIR]      programs, stub, man pages, docs
#   (cd BUILD && cpack -G DEB)                 install16_VERSION_ARCH.deb
#
# Installed: install16 (the stripped stub, as every installer starts),
# install16-pack, install16-list, install16-run and install16-uninstall in
# bin/; the stub that
# install16-pack builds on in lib/install16/ (the packer finds it there from
# its own directory; it reads its bytes and never runs it, so the copy is
# not executable); man pages in share/man; the README for those who
# installed install16 (cmake/package/README.md), the documentation, the
# example installer's manifest and files, the copyright file and the
# changelog in share/doc/install16; install16's desktop entry in
# share/applications; the package's lintian overrides.

# The Debian package's Maintainer, also the changelog's.
set(I16_PACKAGE_CONTACT "install16 maintainers <install16@example.org>" CACHE STRING "The Debian package's Maintainer")
# The placeholder of earlier versions named a host that is no mail host; a
# build directory that still holds it gets the new one.
if(I16_PACKAGE_CONTACT STREQUAL "install16 maintainers <install16@localhost>")
  set(I16_PACKAGE_CONTACT "install16 maintainers <install16@example.org>" CACHE STRING "The Debian package's Maintainer" FORCE)
endif()

install(TARGETS install16-pack install16-list install16-run install16-uninstall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_BINARY_DIR}/install16.stub DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME install16)
install(FILES ${CMAKE_BINARY_DIR}/install16.stub DESTINATION ${I16_INSTALL_STUBDIR})

# FILE compressed into FILE.gz as Debian keeps man pages and changelogs
# (gzip -n: no name or time stamp, so the bytes do not change).
function(i16_gzip file)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${file} ${file}.gz
    DEPENDS ${file}
    VERBATIM
    COMMENT "Compressing ${file}")
endfunction()

# Man pages: the version filled in, compressed.
set(man_pages install16.1 install16-pack.1 install16-list.1 install16-run.1 install16-uninstall.1 install16-manifest.5)
set(man_outputs "")
foreach(page ${man_pages})
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  i16_gzip(${CMAKE_BINARY_DIR}/man/${page})
  list(APPEND man_outputs ${CMAKE_BINARY_DIR}/man/${page}.gz)
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})

# The changelog, with the Maintainer of the package, compressed.
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/changelog ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
i16_gzip(${CMAKE_BINARY_DIR}/package/changelog)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)

install(FILES cmake/package/README.md cmake/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES cmake/package/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME install16)

# The desktop entry of install16 itself, so that a file manager's "Open
# With" offers it for any SETUP.EXE (NoDisplay: it is no menu item). A
# Debian package's desktop-file-utils trigger brings the MIME cache up to
# date; a plain install does it here, where the tool is there and the tree
# is the real one (no DESTDIR).
install(FILES desktop/install16.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    find_program(I16_UPDATE_DESKTOP_DATABASE update-desktop-database)
    if(I16_UPDATE_DESKTOP_DATABASE)
      execute_process(COMMAND \${I16_UPDATE_DESKTOP_DATABASE} -q
        \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    endif()
  endif()")

file(GLOB doc_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES examples/demo.manifest examples/demo.input DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(DIRECTORY examples/demo DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian package. dpkg-shlibdeps finds the libraries the programs link
# shared (zlib, libdeflate and the C and C++ runtimes; FreeType and libpng
# too where the build found no static archives of them); SDL2,
# which the stub loads only to show its window, and uchardet, which it
# loads only to guess an installer's code page (W16_CODEPAGE=auto, with a
# check of its own where uchardet is missing), are recommended; the stub draws
# its text with Wine's Windows 3.1 bitmap fonts and the DejaVu fonts, which
# no library names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME install16)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${I16_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting Windows 3.1 installers, built and run on Linux")
# The long description without the synopsis, which CPack puts in front
# of it, and without indentation: CPack indents every line by one blank
# itself and makes an empty line the paragraph mark " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "install16 is the installer stub of self-extracting installation programs
for 16-bit Windows 3.1, rebuilt to run on Linux: it installs files into a
Wine-style prefix, writes INI files, the registration database and
Program Manager groups, in an SDL2 window or headless.

install16-pack builds installers from a manifest or a directory;
install16-list lists, tests and extracts them; install16-uninstall undoes
what an installer did, from the record every installation keeps in the
prefix.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libarchive reads CD images; it is opened with dlopen, so dpkg-shlibdeps
# does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-wine, libarchive13")
# The stand-ins for Notepad and its kind open files with xdg-open; the
# window on the desktop needs SDL2 (headless runs do not); uchardet helps
# guess code pages; Windows programs that an installation starts run
# through Wine.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libsdl2-2.0-0, libuchardet0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
