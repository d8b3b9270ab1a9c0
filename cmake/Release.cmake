# What a distributor adds to the release build: an Authenticode signature of the launcher,
# and the folder to hand out, as one ZIP file.

# The signature: off unless a certificate is named. The certificate's password never passes
# through CMake: the signing step takes it from the environment variable
# VELLUMORPH_SIGN_PASSWORD when it runs, so it is in no cache entry, build file or log.
set(VELLUMORPH_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the certificate and key that sign vellumorph.exe (empty: not signed)")
set(VELLUMORPH_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamping server for the signature (empty: no time stamp)")
if(VELLUMORPH_SIGN_PKCS12)
  if(NOT EXISTS "${VELLUMORPH_SIGN_PKCS12}" OR IS_DIRECTORY "${VELLUMORPH_SIGN_PKCS12}")
    message(FATAL_ERROR "VELLUMORPH_SIGN_PKCS12: the signing certificate ${VELLUMORPH_SIGN_PKCS12} does not exist.")
  endif()
  find_program(VM_OSSLSIGNCODE osslsigncode)
  if(NOT VM_OSSLSIGNCODE)
    message(FATAL_ERROR "VELLUMORPH_SIGN_PKCS12 is set, but osslsigncode is not installed (Debian package osslsigncode; scripts/install-deps.sh installs it).")
  endif()
endif()

# vellumorph_sign(<target>): signs the executable right after each link, when a certificate
# is set. A change of certificate or time-stamping server links (and so signs) again, and so
# does turning signing off, which leaves the plain linker output.
function(vellumorph_sign target)
  set(settings ${CMAKE_BINARY_DIR}/generated/signing/${target}.txt)
  file(CONFIGURE OUTPUT ${settings} CONTENT "certificate: ${VELLUMORPH_SIGN_PKCS12}\ntime stamps: ${VELLUMORPH_SIGN_TIMESTAMP_URL}\n")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${settings})
  if(VELLUMORPH_SIGN_PKCS12)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VELLUMORPH_SIGN_PKCS12})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/sign.sh $<TARGET_FILE:${target}> ${VELLUMORPH_SIGN_PKCS12}
              "${VELLUMORPH_SIGN_TIMESTAMP_URL}"
      VERBATIM)
  endif()
endfunction()

# The folder to hand out: `dist` writes build/<tree>/dist/Vellumorph-<version>.zip with the
# launcher, the application folder named by VELLUMORPH_APP_DIR as apps\vellumorph (without
# caches and build outputs) and, when named, the configuration file; beside it the launcher
# and SHA256SUMS.
set(VELLUMORPH_APP_DIR "" CACHE PATH "Application folder (holding pyproject.toml) that the dist target ships as apps\\vellumorph")
set(VELLUMORPH_CONFIG_FILE "" CACHE FILEPATH "Configuration file that the dist target ships as kestrune.config.toml (optional)")
if(VELLUMORPH_APP_DIR)
  add_custom_target(dist
    COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/make-dist.py --exe $<TARGET_FILE:vellumorph> --app-dir ${VELLUMORPH_APP_DIR}
            --config "${VELLUMORPH_CONFIG_FILE}" --name Vellumorph-${PROJECT_VERSION} --out-dir ${CMAKE_BINARY_DIR}/dist
    VERBATIM USES_TERMINAL)
else()
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -E echo "error: no application folder to ship: configure with -DVELLUMORPH_APP_DIR=<folder holding pyproject.toml>"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
add_dependencies(dist vellumorph)
