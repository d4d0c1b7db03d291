# The sample's round trip, run by the exemple target: splits examples/mire.pic in a
# fresh directory, joins copies of its planes back, and says whether the joined image
# is the sample again. Each report goes to a file beside the images, not to the
# terminal (one line per pixel). Called with -DSEPARER=... -DREUNIR=... -DSOURCE=...
# -DDOSSIER=...
file(REMOVE_RECURSE ${DOSSIER})
file(MAKE_DIRECTORY ${DOSSIER})
file(COPY ${SOURCE} DESTINATION ${DOSSIER})

function(lancer commande nom rapport)
  execute_process(COMMAND ${commande} ${nom} 128 96 WORKING_DIRECTORY ${DOSSIER}
    OUTPUT_FILE ${DOSSIER}/${rapport} RESULT_VARIABLE statut)
  if(NOT statut EQUAL 0)
    message(FATAL_ERROR "${commande} ${nom} 128 96 ended with ${statut}: see ${DOSSIER}/${rapport}")
  endif()
endfunction()

lancer(${SEPARER} mire separer.log)
foreach(plan IN ITEMS r v b)
  file(COPY_FILE ${DOSSIER}/mire.${plan} ${DOSSIER}/retour.${plan})
endforeach()
lancer(${REUNIR} retour reunir.log)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DOSSIER}/mire.pic ${DOSSIER}/retour.pic
  RESULT_VARIABLE difference)
if(NOT difference EQUAL 0)
  message(FATAL_ERROR "${DOSSIER}/retour.pic, joined from the planes of mire.pic, differs from it")
endif()
message(STATUS "mire.pic split into mire.r, mire.v, mire.b and joined back: retour.pic is the same image, byte for byte (${DOSSIER}; reports in separer.log, reunir.log)")
