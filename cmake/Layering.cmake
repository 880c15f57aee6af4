# The order of the project's libraries, and its check.
#
# Every library stands on a rank. A library links, and its files include, only libraries of a
# lower rank, so dependencies point one way and cannot form a cycle; libraries of one rank know
# nothing of each other (audio and render; data and the launcher). The two programs' own
# libraries are linked by no library. Included from the top CMakeLists.txt once every library
# is defined: a link that breaks the order stops the configuration, and the test
# LibraryLayering.IncludesPointDown (tests/CMakeLists.txt) reads every source for an include
# that breaks it.
set(DUSKWARD_LIBRARY_RANKS
    dw_common 0
    dw_data 1
    dw_launcher 1
    dw_platform 2
    dw_audio 3
    dw_render 3
    dw_script 4
    dw_screens 5
    dw_world 6
    dw_app 7)
set(DUSKWARD_PROGRAM_LIBRARIES dw_app dw_launcher)

set(DUSKWARD_LIBRARIES "")
list(LENGTH DUSKWARD_LIBRARY_RANKS pair_items)
math(EXPR last_pair "${pair_items} - 1")
foreach(i RANGE 0 ${last_pair} 2)
    math(EXPR j "${i} + 1")
    list(GET DUSKWARD_LIBRARY_RANKS ${i} library)
    list(GET DUSKWARD_LIBRARY_RANKS ${j} rank)
    list(APPEND DUSKWARD_LIBRARIES ${library})
    set(DUSKWARD_RANK_${library} ${rank})
endforeach()

# Every static library of our folders must have a place in the order.
function(duskward_collect_libraries dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    set(found "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "STATIC_LIBRARY" AND target MATCHES "^dw_")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        if(NOT child MATCHES "^${PROJECT_SOURCE_DIR}/(tests|tools)(/|$)")
            duskward_collect_libraries("${child}" more)
            list(APPEND found ${more})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The links of each library against the order; a fatal error names every link that breaks it.
function(duskward_check_library_links)
    duskward_collect_libraries("${PROJECT_SOURCE_DIR}" libraries)
    set(faults "")
    foreach(library IN LISTS libraries)
        if(NOT DEFINED DUSKWARD_RANK_${library})
            list(APPEND faults "${library} has no place in DUSKWARD_LIBRARY_RANKS (cmake/Layering.cmake)")
        endif()
    endforeach()
    foreach(library IN LISTS DUSKWARD_LIBRARIES)
        if(NOT TARGET ${library})
            list(APPEND faults "${library} is in the order but no such library is defined")
            continue()
        endif()
        get_target_property(links ${library} LINK_LIBRARIES)
        if(NOT links)
            continue()
        endif()
        foreach(link IN LISTS links)
            if(NOT DEFINED DUSKWARD_RANK_${link})
                continue()
            endif()
            if(link IN_LIST DUSKWARD_PROGRAM_LIBRARIES)
                list(APPEND faults "${library} links ${link}, the library of a program")
            elseif(NOT DUSKWARD_RANK_${link} LESS DUSKWARD_RANK_${library})
                list(APPEND faults "${library} (rank ${DUSKWARD_RANK_${library}}) links ${link} (rank ${DUSKWARD_RANK_${link}})")
            endif()
        endforeach()
    endforeach()
    if(faults)
        list(JOIN faults "\n  " text)
        message(FATAL_ERROR "Libraries must link only libraries below their own (cmake/Layering.cmake):\n  ${text}")
    endif()
endfunction()

# Writes, for the include check, the rank of each library and the absolute paths of its files.
function(duskward_write_layering_table file)
    set(text "set(LAYERING_ROOT \"${PROJECT_SOURCE_DIR}\")\nset(LAYERING_LIBRARIES ${DUSKWARD_LIBRARIES})\n")
    string(APPEND text "set(LAYERING_PROGRAM_LIBRARIES ${DUSKWARD_PROGRAM_LIBRARIES})\n")
    foreach(library IN LISTS DUSKWARD_LIBRARIES)
        get_target_property(sources ${library} SOURCES)
        get_target_property(source_dir ${library} SOURCE_DIR)
        set(paths "")
        foreach(source IN LISTS sources)
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
            # Files of the build tree (embedded blobs, generated tables) are nobody's to include.
            cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_tree)
            cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE in_build)
            if(in_tree AND NOT in_build)
                list(APPEND paths "${path}")
            endif()
        endforeach()
        string(APPEND text "set(LAYERING_RANK_${library} ${DUSKWARD_RANK_${library}})\n")
        string(APPEND text "set(LAYERING_FILES_${library} \"${paths}\")\n")
    endforeach()
    file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()

duskward_check_library_links()
set(DUSKWARD_LAYERING_TABLE "${PROJECT_BINARY_DIR}/library_layering.cmake")
duskward_write_layering_table("${DUSKWARD_LAYERING_TABLE}")
# The includes are read once here too, so that a fault shows at configuration already.
execute_process(COMMAND "${CMAKE_COMMAND}" -DLAYERING_TABLE=${DUSKWARD_LAYERING_TABLE}
                        -P "${CMAKE_CURRENT_LIST_DIR}/check_layering_includes.cmake"
                RESULT_VARIABLE include_check_result)
if(NOT include_check_result EQUAL 0)
    message(FATAL_ERROR "Library layering: an include points up (see above)")
endif()
