# The update feed's address, checked when the build is configured: an https
# address without a user part whose path names the feed file, because the
# feed's signature is fetched from the same path plus ".sig" (a query stays
# after it). An address without such a path could never be verified, so it
# stops the configuration with the reason instead of building an updater that
# fails every check.
#
# Also runs as a script: cmake -DOSTREL_UPDATE_FEED_URL=<address> -P UpdateFeedAddress.cmake

function(ostrel_check_update_feed_address address)
  if(address STREQUAL "")
    return()
  endif()
  if(NOT address MATCHES "^https://[^/?#@]+/[^?#]*[^/?#](\\?[^#]*)?$")
    message(FATAL_ERROR
      "OSTREL_UPDATE_FEED_URL \"${address}\" cannot be used: it must be an https address without a user "
      "part whose path names the feed file, for example https://updates.example.com/feed.json (the "
      "signature is read from the same path plus .sig, here https://updates.example.com/feed.json.sig).")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  ostrel_check_update_feed_address("${OSTREL_UPDATE_FEED_URL}")
  message(STATUS "update feed address accepted")
endif()
