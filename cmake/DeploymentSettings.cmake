# Deployment settings: the one place where the service's hosts, client identifiers and
# reporting address are chosen. Override any of them with -D at configure time.
set(OXVEL_ENV_HOSTS
    "app.oxvel.example;us2.oxvel.example;ca.oxvel.example;eu.oxvel.example;oc.oxvel.example"
    CACHE STRING "The five built-in environment hosts, in menu order (US, US2, Canada, Europe, Asia/Pacific)")
set(OXVEL_ENV_SUFFIXES
    ".oxveldev.example;.oxvelqa.example;.oxvelstage.example;.oxvel.example"
    CACHE STRING "The four domain suffixes a custom environment must end with; the first is the dialog's initial text")
set(OXVEL_CLIENT_ID_PROD "oxvelDesktopProd_001" CACHE STRING "OAuth2 client id for production environments")
set(OXVEL_CLIENT_ID "oxvelDesktopTest_001" CACHE STRING "OAuth2 client id for other environments")
set(OXVEL_SENTRY_DSN "" CACHE STRING "Crash-reporting DSN; empty turns reporting off")
set(OXVEL_MAX_RESPONSE_MB 256 CACHE STRING
    "Largest REST answer read, in MB (well above the device list of the largest fleet); a larger one is refused")
set(OXVEL_COPYRIGHT "Copyright (c) 2026 Oxvelworks Example Ltd. All rights reserved."
    CACHE STRING "The maker's copyright line shown in the About popup")

list(LENGTH OXVEL_ENV_HOSTS _hosts)
list(LENGTH OXVEL_ENV_SUFFIXES _suffixes)
if(NOT _hosts EQUAL 5)
    message(FATAL_ERROR "OXVEL_ENV_HOSTS must name exactly five hosts")
endif()
if(NOT _suffixes EQUAL 4)
    message(FATAL_ERROR "OXVEL_ENV_SUFFIXES must name exactly four suffixes")
endif()
if(NOT OXVEL_MAX_RESPONSE_MB MATCHES "^[1-9][0-9]*$" OR OXVEL_MAX_RESPONSE_MB GREATER 2047)
    message(FATAL_ERROR "OXVEL_MAX_RESPONSE_MB must be a whole number of megabytes from 1 to 2047")
endif()
foreach(_suffix IN LISTS OXVEL_ENV_SUFFIXES)
    if(NOT _suffix MATCHES "^\\.")
        message(FATAL_ERROR "Environment suffix '${_suffix}' must begin with a dot")
    endif()
endforeach()
foreach(_id IN ITEMS "${OXVEL_CLIENT_ID_PROD}" "${OXVEL_CLIENT_ID}")
    if(NOT _id MATCHES "^[A-Za-z0-9_]+$")
        message(FATAL_ERROR "OAuth client id '${_id}' must be 20 characters of A-Z, a-z, 0-9 and _")
    endif()
    string(LENGTH "${_id}" _len)
    if(NOT _len EQUAL 20)
        message(FATAL_ERROR "OAuth client id '${_id}' must be 20 characters long")
    endif()
endforeach()

# C++ initialiser lists for the configured header.
set(OXVEL_ENV_HOSTS_INIT "")
foreach(_h IN LISTS OXVEL_ENV_HOSTS)
    string(APPEND OXVEL_ENV_HOSTS_INIT "QStringLiteral(\"${_h}\"), ")
endforeach()
set(OXVEL_ENV_SUFFIXES_INIT "")
foreach(_s IN LISTS OXVEL_ENV_SUFFIXES)
    string(APPEND OXVEL_ENV_SUFFIXES_INIT "QStringLiteral(\"${_s}\"), ")
endforeach()
list(GET OXVEL_ENV_HOSTS 0 OXVEL_DEFAULT_ENV_HOST)
