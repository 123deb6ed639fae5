/*
 * Checks the simulated flash chips below the camera level, by sending raw opcodes and then looking
 * at the memory array behind the chip. Bus wraps a serial part with its own memory and clock. Its
 * helpers send one transaction each, and program() and erase() then move the clock past the busy
 * time. Write enable is a separate step that the caller must take before a write, which lets the
 * tests leave it out on purpose. The last test drives a parallel part directly through its command
 * sequences.
 */
#include "sim/serial_flash.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/parallel_flash.h"

namespace burnbox::sim {
namespace {

// Drives a part the way an SPI master does: one transaction per command.
class Bus {
 public:
  // The type must exist in the part table, since the lookup result is dereferenced unchecked. A
  // custom size of 0 means the size from the table.
  explicit Bus(int type, uint32_t size_if_custom = 0)
      : part_(*flash_part_by_type(type)),
        memory_(size_if_custom ? size_if_custom : part_.size),
        chip_(part_, memory_, clock_) {}

  // Bytes received while the command goes out are dropped. The answer is then clocked in with 0x00
  // as filler. No time passes here, so a command that starts a write leaves the part busy until
  // wait() is called.
  std::vector<uint8_t> command(std::vector<uint8_t> out, size_t answer_bytes = 0) {
    std::vector<uint8_t> in;
    chip_.select();
    for (uint8_t b : out) chip_.transfer(b);
    for (size_t i = 0; i < answer_bytes; ++i) in.push_back(chip_.transfer(0x00));
    chip_.deselect();
    return in;
  }
  void wait() { clock_.advance_to(chip_.busy_until_us()); }
  void write_enable() { command({0x06}); }
  // The address goes out as three bytes, highest first: 0x1C000 becomes 01 C0 00. No write enable
  // is sent, and the wait also does no harm when the part refused the command.
  void program(uint32_t a, std::vector<uint8_t> data, uint8_t op = 0x02) {
    std::vector<uint8_t> out{op, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
    out.insert(out.end(), data.begin(), data.end());
    command(out);
    wait();
  }
  void erase(uint8_t op, uint32_t a) {
    command({op, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)});
    wait();
  }
  // Reads the array directly and not through the chip, so the result does not depend on the busy
  // state or on any opcode.
  uint8_t at(uint32_t a) const { return memory_.at(a); }
  uint8_t status() { return command({0x05}, 1)[0]; }

  // Members are built in this order: the memory takes its size from part_, and chip_ is given the
  // other three. Moving one of them would use a member before it is constructed.
  FlashPart part_;
  DeviceClock clock_{false};
  FlashMemory memory_;
  SerialFlash chip_;
};

TEST(SerialFlash, AnswersTheIdOpcodesOfItsTableEntryAndFfOtherwise) {
  struct Case {
    int type;
    std::vector<uint8_t> id_9f, id_90, id_ab;
  };
  const std::vector<uint8_t> none{0xFF, 0xFF, 0xFF};
  const Case cases[] = {
      {121, none, {0xC2, 0x05, 0xC2}, none},
      {137, {0xEF, 0x30, 0x11}, {0xEF, 0x10, 0xEF}, none},
      {173, none, none, {0x9D, 0x7B, 0x7F}},
      {128, {0xC4, 0xD9, 0x20}, {0x9D, 0x05, 0xC4}, none},
      {169, none, none, none},
  };
  for (const Case& c : cases) {
    Bus bus(c.type);
    // 0x9F is answered right after the opcode, while 0x90 and 0xAB are followed by three address
    // bytes first.
    EXPECT_EQ(bus.command({0x9F}, 3), c.id_9f) << c.type;
    EXPECT_EQ(bus.command({0x90, 0, 0, 0}, 3), c.id_90) << c.type;
    EXPECT_EQ(bus.command({0xAB, 0, 0, 0}, 3), c.id_ab) << c.type;
    // Without the address bytes the answer of 0x90 is not reached.
    EXPECT_EQ(bus.command({0x90}, 3), none) << c.type;
  }
}

TEST(SerialFlash, ProgramNeedsWriteEnableAndOnlyClearsBits) {
  Bus bus(137);
  bus.program(0x100, {0x12});
  EXPECT_EQ(bus.at(0x100), 0xFF) << "program without write enable";

  bus.write_enable();
  bus.program(0x100, {0xF0});
  bus.write_enable();
  bus.program(0x100, {0x0F});
  // Programming can turn a 1 into a 0 but not back, so the cell holds 0xF0 & 0x0F, which is 0x00.
  EXPECT_EQ(bus.at(0x100), 0x00);

  // The write enable is used up by one program.
  bus.program(0x101, {0x00});
  EXPECT_EQ(bus.at(0x101), 0xFF);
}

TEST(SerialFlash, PageProgramWrapsInsideItsPage) {
  for (int type : {137, 166}) {
    Bus bus(type);
    uint32_t page = type == 166 ? 32 : 256;
    bus.write_enable();
    // With a 256-byte page the four bytes go to 254, 255, 0 and 1; with the 32-byte page of type
    // 166 they go to 30, 31, 0 and 1.
    bus.program(page - 2, {1, 2, 3, 4});
    EXPECT_EQ(bus.at(page - 2), 1) << type;
    EXPECT_EQ(bus.at(page - 1), 2) << type;
    EXPECT_EQ(bus.at(0), 3) << type << ": the third byte wraps to the page start";
    EXPECT_EQ(bus.at(1), 4) << type;
    EXPECT_EQ(bus.at(page), 0xFF) << type << ": the next page is untouched";
  }
}

TEST(SerialFlash, WordProgrammingPartTakesWordsAndSingleBytes) {
  Bus bus(170);
  bus.write_enable();
  bus.program(0x10, {0x11, 0x22}, 0xAF);
  // The second word carries no address and no new write enable: the part continues at 0x12, so
  // 0x44 lands at 0x13. The sequence lasts until 0x04 ends it.
  bus.command({0xAF, 0x33, 0x44});
  bus.wait();
  bus.command({0x04});
  EXPECT_EQ(bus.at(0x10), 0x11);
  EXPECT_EQ(bus.at(0x13), 0x44);
  // Its 0x02 programs one byte, however many follow.
  bus.write_enable();
  bus.program(0x20, {0x55, 0x66}, 0x02);
  EXPECT_EQ(bus.at(0x20), 0x55);
  EXPECT_EQ(bus.at(0x21), 0xFF);
}

TEST(SerialFlash, EraseObeysOnlyTheSectorOpcodeOfItsClass) {
  struct Case {
    int type;
    uint8_t wrong, right;
  };
  for (Case c : {Case{137, 0xD7, 0x20}, Case{171, 0x20, 0xD7}}) {
    Bus bus(c.type);
    bus.write_enable();
    bus.program(0x1000, {0x00});
    // A fresh write enable precedes both erase attempts, so the opcode alone decides the outcome.
    bus.write_enable();
    bus.erase(c.wrong, 0x1000);
    EXPECT_EQ(bus.at(0x1000), 0x00) << c.type << ": the wrong erase opcode erases nothing";
    bus.write_enable();
    bus.erase(c.right, 0x1000);
    EXPECT_EQ(bus.at(0x1000), 0xFF) << c.type;
  }
}

TEST(SerialFlash, ProtectedRangeRefusesWritesSilently) {
  Bus bus(137);  // 128 KiB
  bus.write_enable();
  bus.command({0x01, 0x1C});  // all blocks protected
  bus.wait();
  EXPECT_EQ(bus.status() & 0x1C, 0x1C);
  bus.write_enable();
  bus.program(0x0, {0x00});
  bus.write_enable();
  bus.erase(0x20, 0x0);
  bus.write_enable();
  // There is no wait after this chip erase. A refused one must leave the part ready, or the write
  // enable and status write that follow would be ignored as sent to a busy part.
  bus.command({0xC7});
  EXPECT_EQ(bus.at(0), 0xFF);

  // The upper sixteenth only (BP0 and BP1).
  bus.write_enable();
  bus.command({0x01, 0x0C});
  bus.wait();
  bus.write_enable();
  // A sixteenth of 128 KiB is 8 KiB, so the protected range starts at 0x20000 - 0x2000 = 0x1E000.
  // The address 0x1C000 lies below it and stays writable.
  bus.program(0x1E000, {0x00});
  bus.write_enable();
  bus.program(0x1C000, {0x00});
  EXPECT_EQ(bus.at(0x1E000), 0xFF);
  EXPECT_EQ(bus.at(0x1C000), 0x00);
}

TEST(SerialFlash, StatusWriteNeedsWriteEnableOrEnableWriteStatus) {
  Bus standard(137);
  standard.command({0x01, 0x1C});
  EXPECT_EQ(standard.status(), 0x00);
  // 0x50 replaces the write enable only on parts that know it, as type 170 does below.
  standard.command({0x50});
  standard.command({0x01, 0x1C});
  EXPECT_EQ(standard.status(), 0x00) << "0x50 means nothing to this part";

  Bus word_part(170);
  word_part.command({0x50});
  word_part.command({0x01, 0x0C});
  word_part.wait();
  EXPECT_EQ(word_part.status(), 0x0C);
}

TEST(SerialFlash, BusyPartIgnoresCommandsUntilItsTimeHasPassed) {
  Bus bus(137);
  bus.write_enable();
  // Sent as a plain command because erase() would wait until the part is ready again.
  bus.command({0x20, 0, 0, 0});
  EXPECT_EQ(bus.status() & 0x01, 0x01);
  bus.write_enable();
  bus.command({0x02, 0, 0, 0, 0x00});
  bus.wait();
  EXPECT_EQ(bus.status() & 0x01, 0x00);
  EXPECT_EQ(bus.at(0), 0xFF) << "the program sent while busy was ignored";

  // With this fault the busy bit stays set no matter how far the clock is moved.
  bus.chip_.set_stuck_busy(true);
  bus.wait();
  EXPECT_EQ(bus.status() & 0x01, 0x01);
}

TEST(ParallelFlash, WorksOnlyWithTheSequencesOfItsBusWidth) {
  auto sequence = [](uint16_t first, uint16_t second) {
    // Nine bus cycles are stored as three bytes each, address high, address low, data, 27 bytes in
    // total. The first six are the erase sequence and the last three the program sequence.
    std::vector<uint8_t> s;
    auto add = [&](uint16_t a, uint8_t d) {
      s.push_back(uint8_t(a >> 8));
      s.push_back(uint8_t(a));
      s.push_back(d);
    };
    add(first, 0xAA), add(second, 0x55), add(first, 0x80), add(first, 0xAA), add(second, 0x55), add(first, 0x10);
    add(first, 0xAA), add(second, 0x55), add(first, 0xA0);
    return s;
  };
  FlashMemory memory(128 * 1024);
  ParallelFlash wide(FlashBus::kParallel16, memory);
  wide.set_sequences(sequence(0x5555, 0x2AAA));
  std::vector<uint8_t> data{1, 2, 3};
  wide.program(0, data);
  // These unlock addresses do not fit the 16-bit bus, so the part ignores the program and reports
  // nothing.
  EXPECT_EQ(memory.at(0), 0xFF);
  wide.set_sequences(sequence(0x0555, 0x02AA));
  wide.program(0, data);
  EXPECT_EQ(memory.at(2), 3);
  wide.erase(0, memory.size());
  EXPECT_EQ(memory.at(2), 0xFF);
}

}  // namespace
}  // namespace burnbox::sim
