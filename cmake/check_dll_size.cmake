# Fails when the stripped DLL has grown past its bound: what a user downloads and the game loads
# stays the system's code, its tables and a lean runtime.
#   -DDLL=<the stripped lumaset.dll> -DLIMIT=<bytes>
file(SIZE "${DLL}" size)
if(size GREATER LIMIT)
  message(FATAL_ERROR "${DLL} is ${size} bytes, past its bound of ${LIMIT}: the link map (-Wl,-Map) shows what "
                      "came in, and why")
endif()
message(STATUS "${DLL}: ${size} bytes of at most ${LIMIT}")
