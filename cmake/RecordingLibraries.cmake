# The libraries of the recordings beside GIF, natively: libwebp's animation encoder for WebP and
# FFmpeg's libavformat and libavcodec for MP4 and WebM (host/record). A missing one leaves its
# formats out with a warning; a recording asked for in one of them is then a setting error that
# says so. The tests read the recordings back through the same libraries' decoders (and
# libswscale, libwebpdemux).
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(CARTOON_WEBP IMPORTED_TARGET GLOBAL libwebpmux libwebp)
  pkg_check_modules(CARTOON_FFMPEG IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil)
endif()
if(NOT CARTOON_WEBP_FOUND)
  message(WARNING "libwebp's animation encoder (libwebp-dev) not found: recordings cannot be "
                  "WebP. scripts/install-deps installs it.")
endif()
if(NOT CARTOON_FFMPEG_FOUND)
  message(WARNING "FFmpeg's libavformat and libavcodec (libavformat-dev, libavcodec-dev) not "
                  "found: recordings cannot be MP4 or WebM. scripts/install-deps installs them.")
endif()
if(BUILD_TESTING AND CARTOON_WEBP_FOUND AND CARTOON_FFMPEG_FOUND)
  pkg_check_modules(CARTOON_READERS IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil
                    libswscale libwebpdemux libwebp)
endif()
