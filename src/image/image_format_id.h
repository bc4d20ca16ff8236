// The image formats as the code names them, apart from the table that says
// what each one is (formats.h): a module the table calls, such as the
// UTF-16 decoder, can name a format without depending on the table.
#ifndef OVPACK_IMAGE_IMAGE_FORMAT_ID_H_
#define OVPACK_IMAGE_IMAGE_FORMAT_ID_H_

namespace ovpack {

// automatic is no format but the request to tell one by the content.
// gbl and the TI COFF ones are told only to be refused, their bytes not the
// bytes of flash; object_file is only a name (.out, .abs) that promises one
// of the object files, COFF or ELF.
enum class image_format {
  automatic,
  raw,
  intel_hex,
  srecord,
  ti_txt,
  elf,
  uf2,
  dfuse,
  gbl,
  ti_coff_c28x,
  ti_coff_msp430,
  object_file
};

}  // namespace ovpack

#endif  // OVPACK_IMAGE_IMAGE_FORMAT_ID_H_
