# `cpack -G DEB` in the build folder makes the Debian package: the installed
# tree under /usr, its library dependencies found by dpkg-shlibdeps, and the
# packages it loads at run time without linking them: the one holding the
# engine modules it uses (asked of dpkg, so it follows Debian's split), Mesa's
# drivers for the engine's EGL graphics, and xdg-open for opening files.
if(NOT NORVEL_PLATFORM STREQUAL "x11")
    return()
endif()

set(module_package "")
find_program(NORVEL_DPKG_QUERY dpkg-query)
if(NORVEL_DPKG_QUERY)
    list(GET NORVEL_OBS_MODULES 0 first_module)
    execute_process(COMMAND ${NORVEL_DPKG_QUERY} -S ${NORVEL_OBS_PLUGIN_DIR}/${first_module}.so
        OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0)
        string(REGEX REPLACE "[:,].*$" "" module_package "${owner}")
    endif()
endif()
if(NOT module_package)
    message(STATUS "No Debian package owns ${NORVEL_OBS_PLUGIN_DIR}: the .deb will not name the engine modules' package")
endif()

set(CPACK_PACKAGE_NAME norvel)
set(CPACK_PACKAGE_VENDOR Zantaro)
set(CPACK_PACKAGE_CONTACT "Norvel maintainers <maintainers@users.noreply.c-seed-f1064f38.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen recorder and screenshot tool")
set(CPACK_PACKAGE_DESCRIPTION "Records the whole screen, a region or a window with desktop audio and the
microphone to MP4, AVI, FLV or GIF (or sound only to MP3, AAC or FLAC), and takes
screenshots to draw on.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${NORVEL_HOME_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package carries the program without its debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(depends libgl1-mesa-dri xdg-utils)
if(module_package)
    list(PREPEND depends ${module_package})
endif()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good")
set(CPACK_GENERATOR DEB)
include(CPack)
