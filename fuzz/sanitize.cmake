# The instrumented build: every target with AddressSanitizer and UndefinedBehaviorSanitizer.
# The sanitized test suite and the fuzz targets share it, so the app library compiles once.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TAVRIN_SANITIZE needs clang (libFuzzer)")
endif()
# -O1 and line tables only: instrumented code compiles much faster and still
# gives exact stack traces.
# Null arguments stay recoverable so that fuzz/ubsan.supp can name Qt's own
# (halt_on_error still stops at any other).
add_compile_options(-O1 -gline-tables-only
  -fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize-recover=nonnull-attribute
  -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
