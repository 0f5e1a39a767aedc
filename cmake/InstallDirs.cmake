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
