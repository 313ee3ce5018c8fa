# Included after project() when the Windows build is configured against Linux's
# Qt and libobs packages, which are enough to generate the build (and its
# compile commands) but not to link it. Two mends, applied to every imported
# target once all folders are read:
# - Linux's own /usr/include (Qt names it for the Vulkan headers) must never
#   reach a MinGW compile: its C library headers would shadow MinGW's. The
#   shim folder WINCHECK_SHIM_DIR, with links to just the headers needed from
#   there, takes its place.
# - Windows wants an import library for every shared library; these packages
#   name only the .so, so it stands in.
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
            set_target_properties(${target} PROPERTIES IMPORTED_IMPLIB_${configuration} "${location}"
                IMPORTED_IMPLIB "${location}")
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
