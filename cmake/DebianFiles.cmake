# Run by CPack on the staged files before they are packed: what Debian wants
# of a package beyond what `cmake --install` puts in place.
#   - the programs stripped, without the .comment and .note sections;
#   - /usr/share/doc/bundra/copyright (the licence) and changelog.gz (a native
#     package: the version has no Debian revision).
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

foreach(program bundra spillet gob)
  execute_process(
    COMMAND "${CPACK_GOBTOOLS_STRIP}" --remove-section=.comment --remove-section=.note
            "${stage}/bin/${program}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip failed on ${stage}/bin/${program}")
  endif()
endforeach()

set(doc "${stage}/share/doc/bundra")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_GOBTOOLS_DEBIAN_DIR}/copyright" "${doc}/copyright")
execute_process(
  COMMAND gzip -9 -n -c "${CPACK_GOBTOOLS_DEBIAN_DIR}/changelog"
  OUTPUT_FILE "${doc}/changelog.gz"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on the changelog")
endif()
# Whatever the umask of the one who packs.
file(CHMOD "${stage}/share/doc" "${doc}" DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" FILE_PERMISSIONS
     OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
