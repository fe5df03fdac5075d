# Installation into any prefix (cmake --install BUILD --prefix DIR) and, from
# cmake/package.cmake, the Debian package (cpack -G DEB in the build tree).
#
# An installed program needs nothing from the source or build tree: the
# analyser takes the report logo from share/karvex when the current directory
# has no karvex.png (found from the program's own folder, KitCopyDataFile in kitext.h), the
# agent carries its resources in its executable, and its fonts come from
# fontconfig.
#
#   bin/                              os2karvex, karvex-agent, pmpost
#   share/karvex/karvex.png           the report logo
#   share/man/man1, man5              the manual pages, gzip -9n
#   share/applications/               karvex-agent.desktop
#   share/icons/hicolor/<N>x<N>/apps/ karvex-agent.png, from the icon resource
#   share/doc/os2-karvex/             copyright, changelog.gz

set(KARVEX_PACKAGE_NAME os2-karvex)
set(KARVEX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/karvex)
set(KARVEX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${KARVEX_PACKAGE_NAME})
set(KARVEX_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(KARVEX_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# ---- Programs -------------------------------------------------------------
foreach(prog os2karvex karvex-agent pmpost)
  if(TARGET ${prog})
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# ---- The report logo --------------------------------------------------------
if(TARGET os2karvex)
  install(FILES ${CMAKE_SOURCE_DIR}/analyser/resources/karvex.png
          DESTINATION ${KARVEX_INSTALL_DATADIR})
endif()

# ---- Manual pages ------------------------------------------------------------
# man/*.in carry @PROJECT_VERSION@ in their title line; the build fills it in
# and compresses the page without name or time stamp, as Debian keeps them.
find_program(KARVEX_GZIP gzip REQUIRED)
set(karvex_pages karvex-capsule.5)
foreach(prog os2karvex karvex-agent pmpost)
  if(TARGET ${prog})
    list(APPEND karvex_pages ${prog}.1)
  endif()
endforeach()
set(karvex_page_files)
foreach(page ${karvex_pages})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${KARVEX_GZIP}
            ${CMAKE_BINARY_DIR}/man/${page} ${gz}
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND karvex_page_files ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(karvex_man ALL DEPENDS ${karvex_page_files})

# ---- Desktop entry and icons ---------------------------------------------------
# The menu icon is the agent's own icon resource: a build tool compiles the
# resource description and writes its colour images as PNG files, each on the
# nearest square that the hicolor theme lists (20 on 22, 40 on 48), unscaled.
if(TARGET karvex-agent)
  install(FILES ${KARVEX_PACKAGING_DIR}/karvex-agent.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  if(EXISTS ${CMAKE_SOURCE_DIR}/agent/resources/icon.cpp)
    find_package(PNG REQUIRED)
    add_executable(karvex-iconpng ${KARVEX_PACKAGING_DIR}/iconpng.cpp
                   ${CMAKE_SOURCE_DIR}/agent/resources/icon.cpp)
    target_include_directories(karvex-iconpng PRIVATE ${CMAKE_SOURCE_DIR}/platform/include
                               ${CMAKE_SOURCE_DIR}/agent ${CMAKE_SOURCE_DIR}/agent/resources)
    target_link_libraries(karvex-iconpng PRIVATE PNG::PNG)
    # A build tool: kept out of bin/, where the shipped programs are.
    set_target_properties(karvex-iconpng PROPERTIES
                          RUNTIME_OUTPUT_DIRECTORY ${KARVEX_PACKAGING_OUT})
    set(karvex_icons)
    foreach(pair 16:16 20:22 32:32 40:48)
      string(REPLACE ":" ";" pair ${pair})
      list(GET pair 0 size)
      list(GET pair 1 canvas)
      set(png ${KARVEX_PACKAGING_OUT}/icons/${canvas}x${canvas}/karvex-agent.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${KARVEX_PACKAGING_OUT}/icons/${canvas}x${canvas}
        COMMAND karvex-iconpng ${size} ${canvas} ${png}
        DEPENDS karvex-iconpng
        COMMENT "Writing the ${canvas}x${canvas} menu icon from the icon resource"
        VERBATIM)
      list(APPEND karvex_icons ${png})
      install(FILES ${png}
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${canvas}x${canvas}/apps)
    endforeach()
    add_custom_target(karvex_icons ALL DEPENDS ${karvex_icons})
  endif()
endif()

# ---- Package documents ------------------------------------------------------------
configure_file(${KARVEX_PACKAGING_DIR}/changelog.in ${KARVEX_PACKAGING_OUT}/changelog @ONLY)
add_custom_command(OUTPUT ${KARVEX_PACKAGING_OUT}/changelog.gz
  COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${KARVEX_GZIP}
          ${KARVEX_PACKAGING_OUT}/changelog ${KARVEX_PACKAGING_OUT}/changelog.gz
  DEPENDS ${KARVEX_PACKAGING_OUT}/changelog
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(karvex_changelog ALL DEPENDS ${KARVEX_PACKAGING_OUT}/changelog.gz)
install(FILES ${KARVEX_PACKAGING_DIR}/copyright ${KARVEX_PACKAGING_OUT}/changelog.gz
        DESTINATION ${KARVEX_INSTALL_DOCDIR})

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
