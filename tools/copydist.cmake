# Copies what the installation ships (dist/ without its generator sources) into the program root.
file(MAKE_DIRECTORY ${DST})
file(GLOB entries RELATIVE ${SRC} ${SRC}/*)
foreach(e ${entries})
  if(NOT e STREQUAL "source")
    file(COPY ${SRC}/${e} DESTINATION ${DST})
  endif()
endforeach()
