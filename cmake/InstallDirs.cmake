# Where `cmake --install` puts things, as Debian lays out a game and its tools: the player in
# games/, the tools in bin/, the show under share/games/cartoon/.
include(GNUInstallDirs)
set(CARTOON_INSTALL_GAMESDIR games CACHE STRING "Folder of the player, under the prefix")
set(CARTOON_INSTALL_SHOWDIR ${CMAKE_INSTALL_DATADIR}/games/cartoon
    CACHE STRING "Folder of the show's data.qpk, under the prefix")
# The show's folder as the installed player finds it (compiled into `cartoon`).
if(IS_ABSOLUTE "${CARTOON_INSTALL_SHOWDIR}")
  set(CARTOON_INSTALL_FULL_SHOWDIR ${CARTOON_INSTALL_SHOWDIR})
else()
  set(CARTOON_INSTALL_FULL_SHOWDIR ${CMAKE_INSTALL_PREFIX}/${CARTOON_INSTALL_SHOWDIR})
endif()
# The show's folder seen from the player's, so that a tree installed under a prefix chosen at
# install time (`cmake --install --prefix`), or moved, finds its own show; empty when the two have
# no fixed relation (one absolute, the other under the prefix).
set(CARTOON_INSTALL_SHOWDIR_FROM_GAMESDIR "")
if(IS_ABSOLUTE "${CARTOON_INSTALL_GAMESDIR}" AND IS_ABSOLUTE "${CARTOON_INSTALL_SHOWDIR}")
  file(RELATIVE_PATH CARTOON_INSTALL_SHOWDIR_FROM_GAMESDIR ${CARTOON_INSTALL_GAMESDIR}
       ${CARTOON_INSTALL_SHOWDIR})
elseif(NOT IS_ABSOLUTE "${CARTOON_INSTALL_GAMESDIR}" AND NOT IS_ABSOLUTE "${CARTOON_INSTALL_SHOWDIR}")
  # Any prefix gives the same relation: a made-up one stands for it.
  file(RELATIVE_PATH CARTOON_INSTALL_SHOWDIR_FROM_GAMESDIR /prefix/${CARTOON_INSTALL_GAMESDIR}
       /prefix/${CARTOON_INSTALL_SHOWDIR})
endif()

# The player's two places to look for the installed show, compiled into target: beside the
# program (CARTOON_SHOW_FROM_PROGRAM), then the folder of the configured prefix (CARTOON_SHOW_DIR).
function(cartoon_show_folders target)
  target_compile_definitions(${target} PRIVATE
                             CARTOON_SHOW_FROM_PROGRAM="${CARTOON_INSTALL_SHOWDIR_FROM_GAMESDIR}"
                             CARTOON_SHOW_DIR="${CARTOON_INSTALL_FULL_SHOWDIR}")
endfunction()
