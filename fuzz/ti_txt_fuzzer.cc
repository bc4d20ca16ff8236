// The TI-TXT reader and the image model on arbitrary file contents.
#include "image_fuzz_support.h"

OVPACK_IMAGE_READER_FUZZER(image_format::ti_txt)
