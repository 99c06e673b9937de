# Sourced by scripts/test: the libFuzzer build and a short fuzz run.
:
