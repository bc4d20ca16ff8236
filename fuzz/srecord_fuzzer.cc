// The S-record reader and the image model on arbitrary file contents.
#include "image_fuzz_support.h"

OVPACK_IMAGE_READER_FUZZER(image_format::srecord)
