# Copies what the installation ships (dist/ without its generator sources) into the program root.
file(MAKE_DIRECTORY ${DST})
file(GLOB entries RELATIVE ${SRC} ${SRC}/*)
foreach(e ${entries})
  if(NOT e STREQUAL "source")
    file(COPY ${SRC}/${e} DESTINATION ${DST})
  endif()
endforeach()
# The help topics ship in Bin/html; a root without them would leave F1 and every Help button
# with nothing to show.
if(EXISTS ${SRC}/Bin/html AND NOT EXISTS ${DST}/Bin/html/0main.htm)
  message(FATAL_ERROR "the help topics did not reach ${DST}/Bin/html")
endif()
