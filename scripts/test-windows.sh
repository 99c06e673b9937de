# Sourced by scripts/test: the MinGW-w64 cross build and its tests under Wine.
:
