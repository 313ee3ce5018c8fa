# Included after project() when the Windows build is configured against Linux's
# Qt and libobs packages. Mends applied to every imported target once all
# folders are read:
# - Linux's own /usr/include (Qt names it for the Vulkan headers) must never
#   reach a MinGW compile: its C library headers would shadow MinGW's. The
#   shim folder WINCHECK_SHIM_DIR, with links to just the headers needed from
#   there, takes its place.
# - Windows links against an import library for every shared library: one is
#   made from the Linux library's exports under the DLL name a Windows build
#   loads (import-library), so the program really links. The DLL itself, and
#   each plugin, is an empty file of its Windows name in WINCHECK_QT_DIR, for
#   the install rules to copy; nothing ever loads them.
function(wincheck_mend_imported_targets dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY IMPORTED_TARGETS)
    foreach(target IN LISTS targets)
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
        if(includes)
            list(TRANSFORM includes REPLACE "^/usr/include$" "${WINCHECK_SHIM_DIR}")
            set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${includes}")
        endif()
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "SHARED_LIBRARY")
            continue()
        endif()
        get_target_property(configurations ${target} IMPORTED_CONFIGURATIONS)
        foreach(configuration IN LISTS configurations)
            get_target_property(location ${target} IMPORTED_LOCATION_${configuration})
            if(NOT location OR location MATCHES "\\.dll$")
                continue()
            endif()
            execute_process(COMMAND "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/import-library" "${location}"
                "${WINCHECK_QT_DIR}/lib" OUTPUT_VARIABLE made RESULT_VARIABLE status ERROR_VARIABLE errors
                OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR "No import library from ${location}: ${errors}")
            endif()
            separate_arguments(made)
            list(GET made 0 implib)
            list(GET made 1 dll)
            file(TOUCH "${WINCHECK_QT_DIR}/bin/${dll}")
            set_target_properties(${target} PROPERTIES IMPORTED_IMPLIB_${configuration} "${implib}"
                IMPORTED_IMPLIB "${implib}" IMPORTED_LOCATION_${configuration} "${WINCHECK_QT_DIR}/bin/${dll}"
                IMPORTED_LOCATION "${WINCHECK_QT_DIR}/bin/${dll}")
            # A DLL has no soname, which the install rules would copy as well.
            set_property(TARGET ${target} PROPERTY IMPORTED_SONAME_${configuration})
            set_property(TARGET ${target} PROPERTY IMPORTED_SONAME)
        endforeach()
    endforeach()
    get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        wincheck_mend_imported_targets("${subdirectory}")
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL wincheck_mend_imported_targets "${CMAKE_SOURCE_DIR}")

# The check only generates sources (moc, uic, rcc) and builds nothing else, so
# a target's generators must not wait for the libraries it links.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# The plugins the Windows deployment installs, as Qt for Windows names them
# (Linux's Qt has no platform, style, Schannel or Windows media plugin, and
# these packages make no targets for Gui's and Svg's plugins).
file(MAKE_DIRECTORY "${WINCHECK_QT_DIR}/bin" "${WINCHECK_QT_DIR}/lib")
foreach(plugin IN ITEMS QWindowsIntegrationPlugin|platforms|qwindows QWindowsVistaStylePlugin|styles|qwindowsvistastyle
        QICOPlugin|imageformats|qico QJpegPlugin|imageformats|qjpeg QSvgPlugin|imageformats|qsvg
        QSvgIconPlugin|iconengines|qsvgicon QSchannelBackendPlugin|tls|qschannelbackend
        QFFmpegMediaPlugin|multimedia|ffmpegmediaplugin)
    string(REPLACE "|" ";" plugin "${plugin}")
    list(GET plugin 0 name)
    list(GET plugin 1 plugin_type)
    list(GET plugin 2 file)
    file(MAKE_DIRECTORY "${WINCHECK_QT_DIR}/plugins/${plugin_type}")
    file(TOUCH "${WINCHECK_QT_DIR}/plugins/${plugin_type}/${file}.dll")
    add_library(Qt6::${name} MODULE IMPORTED GLOBAL)
    set_target_properties(Qt6::${name} PROPERTIES QT_PLUGIN_TYPE ${plugin_type}
        IMPORTED_LOCATION "${WINCHECK_QT_DIR}/plugins/${plugin_type}/${file}.dll")
endforeach()
