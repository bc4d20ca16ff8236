// The smallest program worth packing: constant data in flash, a variable
// with an initial value (copied from flash by a real start-up), and a loop.
const char banner[] = "firmware example 1.0";
volatile unsigned int counter = 0x1234;

__attribute__((section(".text.start"))) void _start(void) {
  for (;;)
    counter += (unsigned char)banner[counter % sizeof banner];
}
