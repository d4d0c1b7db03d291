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
option(SEPARER_PLANS_FORTIFY "Define _FORTIFY_SOURCE=2 in optimised builds" ON)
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
  if(SEPARER_PLANS_FORTIFY)
    # It needs the optimiser, and a distribution's own definition must not clash.
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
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
