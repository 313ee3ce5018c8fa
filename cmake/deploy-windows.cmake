# What a clean Windows needs beside norvel.exe, installed into bin/ with it:
# Qt's DLLs (the modules the program links and the ones they need), the
# plugins Qt loads at run time from the program's folder, and the compiler's
# runtime. libobs, its modules and its data are installed by src/engine. The
# installer (cmake/windows/installer.nsi) carries bin/ as it is.
if(NOT WIN32)
    return()
endif()

# The Qt libraries the program links, followed through their own links.
set(qt_libraries "")
set(pending Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Multimedia Qt6::MultimediaWidgets Qt6::Svg)
while(pending)
    list(POP_FRONT pending library)
    if(NOT TARGET ${library} OR library IN_LIST qt_libraries)
        continue()
    endif()
    get_target_property(aliased ${library} ALIASED_TARGET)
    if(aliased)
        set(library ${aliased})
    endif()
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" AND NOT library IN_LIST qt_libraries)
        list(APPEND qt_libraries ${library})
    endif()
    get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links)
        if(link MATCHES "^Qt6::[A-Za-z]+$")
            list(APPEND pending ${link})
        endif()
    endforeach()
endwhile()
install(IMPORTED_RUNTIME_ARTIFACTS ${qt_libraries} RUNTIME DESTINATION bin)

# Plugins, each in the folder of its type: the Windows platform; PNG is built
# in, ICO, JPG (screenshots) and SVG (the interface's images) are not; SVG
# icons; TLS for the update check; the multimedia backend (FFmpeg's since
# Qt 6.5, Windows Media's before). The style plugin is optional: the style
# sheets draw every window.
set(required QWindowsIntegrationPlugin QICOPlugin QJpegPlugin QSvgPlugin QSvgIconPlugin QSchannelBackendPlugin)
set(optional QModernWindowsStylePlugin QWindowsVistaStylePlugin)
set(backends QFFmpegMediaPlugin QWindowsMediaPlugin)
set(plugins "")
foreach(plugin IN LISTS required)
    if(NOT TARGET Qt6::${plugin})
        message(FATAL_ERROR "Qt's plugin ${plugin} is missing from ${Qt6_DIR}: the program cannot be deployed "
            "without it.")
    endif()
    list(APPEND plugins ${plugin})
endforeach()
set(backend_found OFF)
foreach(plugin IN LISTS optional backends)
    if(TARGET Qt6::${plugin})
        list(APPEND plugins ${plugin})
        if(plugin IN_LIST backends)
            set(backend_found ON)
        endif()
    endif()
endforeach()
if(NOT backend_found)
    message(FATAL_ERROR "Qt Multimedia in ${Qt6_DIR} has no Windows backend plugin (${backends}).")
endif()
foreach(plugin IN LISTS plugins)
    get_target_property(type Qt6::${plugin} QT_PLUGIN_TYPE)
    install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${plugin} LIBRARY DESTINATION bin/${type} RUNTIME DESTINATION bin/${type})
endforeach()

# The compiler's runtime: MSVC's through CMake's own module; MinGW's DLLs
# where the compiler finds them, or in its own folder (a MinGW on Windows keeps
# them beside g++.exe).
if(MSVC)
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION bin)
    include(InstallRequiredSystemLibraries)
else()
    get_filename_component(compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
            OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
            set(path "${compiler_dir}/${dll}")
        endif()
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "The compiler's runtime library ${dll} is neither found by ${CMAKE_CXX_COMPILER} "
                "nor beside it.")
        endif()
        get_filename_component(path "${path}" ABSOLUTE)
        install(FILES ${path} DESTINATION bin)
    endforeach()
endif()
