# Fails when a stripped program of the ZIP has grown past its bound: what a user downloads stays
# its own code, its tables and a lean runtime.
#   -DFILE=<the stripped file> -DLIMIT=<bytes>
file(SIZE "${FILE}" size)
if(size GREATER LIMIT)
  message(FATAL_ERROR "${FILE} is ${size} bytes, past its bound of ${LIMIT}: the link map (-Wl,-Map) shows what "
                      "came in, and why")
endif()
message(STATUS "${FILE}: ${size} bytes of at most ${LIMIT}")
