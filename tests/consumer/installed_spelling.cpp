// An installed package also takes the spelling with the package's folder.
#include <tintwell/palette_file.h>
