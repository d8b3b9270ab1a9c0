# What a distributor adds to the release build: an Authenticode signature of the launcher,
# and the folder to hand out, as one ZIP file.

# The signature: off unless a certificate is named. The certificate's password never passes
# through CMake: the signing step takes it from the environment variable
# KESTRUNE_SIGN_PASSWORD when it runs, so it is in no cache entry, build file or log.
set(KESTRUNE_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the certificate and key that sign the launcher (empty: not signed)")
set(KESTRUNE_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamping server for the signature (empty: no time stamp)")
if(KESTRUNE_SIGN_PKCS12)
  if(NOT EXISTS "${KESTRUNE_SIGN_PKCS12}" OR IS_DIRECTORY "${KESTRUNE_SIGN_PKCS12}")
    message(FATAL_ERROR "KESTRUNE_SIGN_PKCS12: the signing certificate ${KESTRUNE_SIGN_PKCS12} does not exist.")
  endif()
  find_program(VM_OSSLSIGNCODE osslsigncode)
  if(NOT VM_OSSLSIGNCODE)
    message(FATAL_ERROR "KESTRUNE_SIGN_PKCS12 is set, but osslsigncode is not installed (Debian package osslsigncode; scripts/install-deps.sh installs it).")
  endif()
endif()

# vellumorph_sign(<target>): signs the executable right after each link, when a certificate
# is set. A change of certificate or time-stamping server links (and so signs) again, and so
# does turning signing off, which leaves the plain linker output.
function(vellumorph_sign target)
  set(settings ${CMAKE_BINARY_DIR}/generated/signing/${target}.txt)
  file(CONFIGURE OUTPUT ${settings} CONTENT "certificate: ${KESTRUNE_SIGN_PKCS12}\ntime stamps: ${KESTRUNE_SIGN_TIMESTAMP_URL}\n")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${settings})
  if(KESTRUNE_SIGN_PKCS12)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KESTRUNE_SIGN_PKCS12})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/sign.sh $<TARGET_FILE:${target}> ${KESTRUNE_SIGN_PKCS12}
              "${KESTRUNE_SIGN_TIMESTAMP_URL}" "${KESTRUNE_APP_NAME}"
      VERBATIM)
  endif()
endfunction()

# The folder to hand out: `dist` writes build/<tree>/dist/<app name>-<app version>.zip with
# the launcher, the application folder named by KESTRUNE_APP_DIR as apps\<app folder>
# (without caches and build outputs) and, when named, the configuration file; beside it the
# launcher and SHA256SUMS.
set(KESTRUNE_APP_DIR "" CACHE PATH "Application folder (holding pyproject.toml) that the dist target ships as apps\\<KESTRUNE_APP_FOLDER>")
set(KESTRUNE_CONFIG_FILE "" CACHE FILEPATH "Configuration file that the dist target ships as kestrune.config.toml (optional)")

# The offline folder: with KESTRUNE_OFFLINE, dist also packs kestrune-offline\ (the pinned uv
# archive, the interpreter build that this uv installs, and the wheels of the app and of its
# build backend), fetched through this build's own download settings.
option(KESTRUNE_OFFLINE "dist also packs kestrune-offline\\, for first starts without a network" OFF)
set(KESTRUNE_OFFLINE_INDEX "" CACHE STRING "Package index of the offline folder's wheels (empty: https://<KESTRUNE_PUBLIC_INDEX_HOST>/simple)")
set(vm_dist_offline)
if(KESTRUNE_OFFLINE)
  # The pack runs pip on this host, and the pinned uv under Wine to learn which interpreter
  # build it installs.
  execute_process(COMMAND python3 -I -m pip --version RESULT_VARIABLE vm_pip_missing OUTPUT_QUIET ERROR_QUIET)
  if(vm_pip_missing)
    message(FATAL_ERROR "KESTRUNE_OFFLINE needs pip for python3 on this host (Debian package python3-pip; scripts/install-deps.sh installs it).")
  endif()
  find_program(VM_WINE wine PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT VM_WINE)
    message(FATAL_ERROR "KESTRUNE_OFFLINE needs Wine on this host to run the pinned uv (Debian packages wine and wine64; scripts/install-deps.sh installs them).")
  endif()
  # The launcher's download sources, composed as it composes them: a proxy takes the whole
  # upstream URL after its own "/"; the default (domestic) edition's order first.
  set(vm_uv_upstream "https://${KESTRUNE_CODE_HOSTING_HOST}/astral-sh/uv/releases/download")
  set(vm_builds_upstream "https://${KESTRUNE_CODE_HOSTING_HOST}/astral-sh/python-build-standalone/releases/download")
  set(vm_index "${KESTRUNE_OFFLINE_INDEX}")
  if(NOT vm_index)
    set(vm_index "https://${KESTRUNE_PUBLIC_INDEX_HOST}/simple")
  endif()
  # A Wine prefix of the pack's own in this build tree, made on first use.
  set(VM_WINEPREFIX ${CMAKE_BINARY_DIR}/offline-pack/prefix)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-pack.sh.in ${CMAKE_BINARY_DIR}/offline-pack/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(vm_dist_offline --offline --uv-version ${KESTRUNE_UV_VERSION} --uv-sha256 ${KESTRUNE_UV_ARCHIVE_SHA256}
      --uv-base https://${KESTRUNE_DOWNLOAD_PROXY_A_HOST}/${vm_uv_upstream}
      --uv-base https://${KESTRUNE_DOWNLOAD_PROXY_B_HOST}/${vm_uv_upstream}
      --uv-base ${vm_uv_upstream}
      --python-mirror https://${KESTRUNE_DOWNLOAD_PROXY_A_HOST}/${vm_builds_upstream}
      --python-mirror ${vm_builds_upstream}
      --python-upstream ${vm_builds_upstream}
      --index ${vm_index} --wine ${CMAKE_BINARY_DIR}/offline-pack/wine-run)
endif()

# The folder to hand out: `dist` writes build/<tree>/dist/<app name>-<app version>.zip with
# the launcher, the application folder named by KESTRUNE_APP_DIR as apps\<app folder>
# (without caches and build outputs), when named the configuration file, and with
# KESTRUNE_OFFLINE kestrune-offline\; beside it the launcher, kestrune-offline\ and SHA256SUMS.
# The ZIP is named after the app and its version; characters no file name can hold become "_".
string(REGEX REPLACE "[<>:\"/\\|?*]" "_" vm_dist_name "${KESTRUNE_APP_NAME}-${KESTRUNE_APP_VERSION}")
if(KESTRUNE_APP_DIR)
  add_custom_target(dist
    COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/make-dist.py --exe $<TARGET_FILE:vellumorph> --app-dir ${KESTRUNE_APP_DIR}
            --config "${KESTRUNE_CONFIG_FILE}" --name "${vm_dist_name}" --out-dir ${CMAKE_BINARY_DIR}/dist
            --exe-name "${KESTRUNE_EXE_NAME}.exe" --app-folder ${KESTRUNE_APP_FOLDER} --python-version ${KESTRUNE_PYTHON_VERSION}
            ${vm_dist_offline}
    VERBATIM USES_TERMINAL)
else()
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -E echo "error: no application folder to ship: configure with -DKESTRUNE_APP_DIR=<folder holding pyproject.toml>"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
add_dependencies(dist vellumorph)
