# Hardening and runtime linking, for every target of the build (included before any).
#
# The hardening is the set that Debian's dpkg-buildflags gives with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all, each flag kept only where the compiler and
# linker take it: -fcf-protection exists on x86 only, and clang lacks some of them.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(SEPARER_PLANS_DURCI "Build hardened, as dpkg-buildflags does with hardening=+all" ON)
# The sanitizers check every access themselves, and the __*_chk functions that
# _FORTIFY_SOURCE substitutes escape some of their interceptors (libFuzzer's comparison
# hooks among them): the sanitize and fuzz presets turn it off.
option(SEPARER_PLANS_FORTIFY
  "Define _FORTIFY_SOURCE in optimised builds (3 where supported, else 2) unless the flags define it" ON)
# Linking libstdc++ and libgcc into the program spares each run the loading and
# relocation of the shared C++ runtime, most of the start-up of a small image. The C
# library stays shared. Distributions whose policy wants the shared runtime turn this on.
option(SEPARER_PLANS_RUNTIME_PARTAGE "Link the C++ runtime (libstdc++, libgcc) shared" OFF)

if(SEPARER_PLANS_DURCI)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  check_pie_supported(LANGUAGES CXX)

  foreach(option IN ITEMS -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "SEPARER_PLANS_A${option}" resultat)
    check_cxx_compiler_flag(${option} ${resultat})
    if(${resultat})
      add_compile_options(${option})
    endif()
  endforeach()
  add_compile_options(-Wformat -Werror=format-security)
  # A level the flags already give (a distribution's, say) is left as it is.
  set(drapeaux "${CMAKE_CXX_FLAGS}")
  foreach(type IN ITEMS ${CMAKE_BUILD_TYPE} ${CMAKE_CONFIGURATION_TYPES})
    string(TOUPPER "${type}" type)
    string(APPEND drapeaux " ${CMAKE_CXX_FLAGS_${type}}")
  endforeach()
  if(SEPARER_PLANS_FORTIFY AND NOT drapeaux MATCHES "_FORTIFY_SOURCE")
    # Level 3 needs GCC 12 or clang 9 and glibc 2.34; elsewhere the C library takes it
    # as 2 with a warning, or ignores it: then 2.
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
    check_cxx_source_compiles("
      #include <cstdio>
      #if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
      #error level 3 not taken
      #endif
      int main() { return 0; }" SEPARER_PLANS_FORTIFY_3)
    unset(CMAKE_REQUIRED_FLAGS)
    set(niveau 2)
    if(SEPARER_PLANS_FORTIFY_3)
      set(niveau 3)
    endif()
    # It needs the optimiser; -U drops a default the compiler itself may define.
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=${niveau}>)
  endif()
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" SEPARER_PLANS_RELRO)
  if(SEPARER_PLANS_RELRO)
    add_link_options(LINKER:-z,relro,-z,now)
  endif()
endif()

if(NOT SEPARER_PLANS_RUNTIME_PARTAGE)
  check_linker_flag(CXX "-static-libstdc++;-static-libgcc" SEPARER_PLANS_RUNTIME_STATIQUE)
  if(SEPARER_PLANS_RUNTIME_STATIQUE)
    add_link_options(-static-libstdc++ -static-libgcc)
  endif()
endif()
