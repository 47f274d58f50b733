# quor_package_application(<target> <documents-folder>): the installer package of the application
# <target> built from that documents folder. On Debian that is a .deb of exactly what
# `cmake --install` lays out under /usr, made from a build folder with
#     cpack --config <build>/CPackConfig.cmake -B <build>/package
# Its dependencies are computed from the libraries the executable links (dpkg-shlibdeps); the
# desktop database and the icon cache are refreshed by their own packages' triggers, so the
# package needs no scripts of its own and leaves nothing behind when it is removed.
function(quor_package_application target documents_dir)
    quor_application_names(${target} "${documents_dir}")

    # Debian package names are lower case letters, digits and + - . ; the program's name is
    # already limited to letters, digits and . _ - (QuorInstall).
    string(TOLOWER "${binary}" package)
    string(REPLACE "_" "-" package "${package}")
    # A pre-release sorts before its release in Debian with ~ (1.0.0-beta.1 -> 1.0.0~beta.1); a
    # hyphen would be read as the Debian revision.
    string(REGEX REPLACE "^([0-9]+\\.[0-9]+\\.[0-9]+)-" "\\1~" deb_version "${version}")

    set(QUOR_PACKAGE_MAINTAINER "${product} developers" CACHE STRING
        "The Maintainer field of the application's Debian package (\"Name <address>\")")

    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_NAME "${package}")
    set(CPACK_PACKAGE_VERSION "${deb_version}")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${product} desktop application")
    set(CPACK_PACKAGE_CONTACT "${QUOR_PACKAGE_MAINTAINER}")
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION web)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The theme's index, which the icons need to be found, is not ours to ship.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS hicolor-icon-theme)
    set(CPACK_PACKAGE_CHECKSUM SHA256)
    include(CPack)
endfunction()
