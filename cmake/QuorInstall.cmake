# quor_install_application(<target> <documents-folder>): what `cmake --install` puts on the
# system for the application built from that documents folder, as a Linux desktop application:
#   bin/<mainBinaryName>                                   the executable
#   share/applications/<identifier>.desktop                its desktop entry
#   share/icons/hicolor/<n>x<n>/apps/<identifier>.png      its icon, at the theme's sizes
# Everything is named after the identifier of shell.conf.json: the program sets its window class
# (and application id) to it, names its notifications' and launcher count's desktop entry after
# it, so a dock or panel matches the window, the count and the notifications to this entry.
include(GNUInstallDirs)

# quor_application_names(<target> <documents-folder>): sets conf (the text of shell.conf.json),
# identifier, version (else the project's), product (the product name, else the identifier) and binary (the program's
# installed name, else the target's) in the caller's scope.
function(quor_application_names target documents_dir)
    file(READ "${documents_dir}/shell.conf.json" conf)
    string(JSON identifier GET "${conf}" identifier)
    string(JSON version ERROR_VARIABLE no_version GET "${conf}" version)
    if(no_version OR version STREQUAL "")
        set(version "${PROJECT_VERSION}")
    endif()
    string(JSON product ERROR_VARIABLE no_product GET "${conf}" productName)
    if(no_product OR product STREQUAL "")
        set(product "${identifier}")
    endif()
    string(JSON binary ERROR_VARIABLE no_binary GET "${conf}" mainBinaryName)
    if(no_binary OR binary STREQUAL "")
        set(binary "${target}")
    endif()
    foreach(name conf identifier version product binary)
        set(${name} "${${name}}" PARENT_SCOPE)
    endforeach()
endfunction()

function(quor_install_application target documents_dir)
    quor_application_names(${target} "${documents_dir}")
    # Named on the desktop entry's Exec line and in file names: nothing there may need quoting.
    foreach(name identifier binary)
        if(NOT "${${name}}" MATCHES "^[A-Za-z0-9._-]+$")
            message(FATAL_ERROR "shell.conf.json: the ${name} \"${${name}}\" cannot name a file")
        endif()
    endforeach()
    # A desktop entry's values escape backslashes and line breaks.
    string(REPLACE "\\" "\\\\" product "${product}")
    string(REPLACE "\n" "\\n" product "${product}")

    set(out "${CMAKE_BINARY_DIR}/install/${target}")
    file(MAKE_DIRECTORY "${out}")

    install(PROGRAMS "$<TARGET_FILE:${target}>" DESTINATION "${CMAKE_INSTALL_BINDIR}"
            RENAME "${binary}")
    # Installed under its own name, so not as a target: `--strip` (and the package) strip it here.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\"
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${binary}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
    # The desktop entry names the installed path, known only when installing: written then.
    # The name travels as a quoted argument of the install script.
    string(REPLACE "\\" "\\\\" product_arg "${product}")
    string(REPLACE "\"" "\\\"" product_arg "${product_arg}")
    string(REPLACE "$" "\\$" product_arg "${product_arg}")
    install(CODE "
        set(QUOR_ENTRY_IDENTIFIER \"${identifier}\")
        set(QUOR_ENTRY_PRODUCT \"${product_arg}\")
        set(QUOR_ENTRY_BINARY \"${binary}\")
        set(QUOR_ENTRY_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
        set(QUOR_ENTRY_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
        set(QUOR_ENTRY_WORKDIR \"${out}/entries\")
        include(\"${CMAKE_SOURCE_DIR}/cmake/WriteDesktopEntry.cmake\")")

    string(JSON icon ERROR_VARIABLE no_icon GET "${conf}" bundle icon 0)
    if(no_icon)
        return()
    endif()
    # Bundle icons are named by their path in the repository, as the executable embeds them.
    set(icon "${CMAKE_SOURCE_DIR}/${icon}")
    if(NOT TARGET quor-export-icons)
        add_executable(quor-export-icons "${CMAKE_SOURCE_DIR}/tools/export_icons.cpp")
        # The shell's own image reader: the theme gets the picture the executable shows.
        target_link_libraries(quor-export-icons PRIVATE quor_shell PkgConfig::GDK_PIXBUF)
    endif()
    set(theme "${out}/hicolor")
    set(stamp "${out}/hicolor.stamp")
    add_custom_command(
        OUTPUT "${stamp}"
        # A smaller icon than last time must not leave the larger sizes behind.
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${theme}"
        COMMAND quor-export-icons "${icon}" "${theme}" "${identifier}"
        COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
        DEPENDS "${icon}" quor-export-icons
        COMMENT "Writing the icon of ${target} at the icon theme's sizes"
        VERBATIM)
    add_custom_target(${target}-icon-theme ALL DEPENDS "${stamp}")
    install(DIRECTORY "${theme}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
endfunction()
