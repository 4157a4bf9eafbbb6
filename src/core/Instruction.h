#pragma once
// The root of every compiled script node and operation. A code unit holds
// one Instruction per cell; the executing host tells them apart by their
// category (how an entry is run) and class id (which class it is), and a
// program is copied instruction by instruction through Clone.
//
// Categories: 1 loop marker, 2 to 16 decor operations, 17 to 20 sound
// operations, 23 blocking node, 24 script node, 25 control node, 32 and 33
// scenario nodes. Class ids: 1 loop marker, 10000s control nodes, 20000s
// sound operations, 30000s script and blocking nodes, 40000s decor
// operations, 50000s image-effect, text and 3D operations, 0x80000000 to
// 0x8000001F scenario nodes.

#include <cstdint>

class ByteStream;

class Instruction {
 public:
  Instruction() = default;
  Instruction(const Instruction&) = default;
  Instruction& operator=(const Instruction&) = default;
  virtual ~Instruction() = default;

  // A new deep copy of the same class, owned by the caller.
  virtual Instruction* Clone() const = 0;
  // How a host runs the instruction (the table above).
  virtual int32_t Category() const = 0;
  // The class's own id.
  virtual uint32_t ClassId() const = 0;
  // Writes or reads the instruction's fields through the archive's stream,
  // by the stream's mode. Most classes keep nothing here.
  virtual void Serialize(ByteStream& archive) { (void)archive; }
};
