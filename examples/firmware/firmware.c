// The smallest program worth packing: constant data in flash, a variable
// with an initial value (copied from flash by a real start-up), and a loop.
// Longer than 16 characters: the loop reads the first 16.
const char banner[] = "firmware example 1.0";
volatile unsigned int counter = 0x1234;

__attribute__((section(".text.start"))) void _start(void) {
  for (;;)
    counter += (unsigned char)banner[counter & 15];
}
