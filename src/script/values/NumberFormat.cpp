#include "script/values/NumberFormat.h"

#include <cmath>
#include <cstring>
#include <vector>

std::string FormatInt(int32_t value) {
  char buf[16];
  char* p = buf + sizeof buf;
  uint32_t u = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (value < 0) *--p = '-';
  return std::string(p, buf + sizeof buf);
}

namespace {

// Unsigned big integer, 32-bit limbs, least significant first.
class BigUint {
 public:
  explicit BigUint(uint64_t v) {
    while (v != 0) {
      limbs_.push_back(static_cast<uint32_t>(v));
      v >>= 32;
    }
  }
  bool IsZero() const { return limbs_.empty(); }
  void MultiplySmall(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
      uint64_t t = static_cast<uint64_t>(limb) * factor + carry;
      limb = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
    Trim();
  }
  void ShiftLeft(unsigned bits) {
    if (IsZero()) return;
    const size_t words = bits / 32;
    const unsigned rest = bits % 32;
    if (rest != 0) {
      uint32_t carry = 0;
      for (uint32_t& limb : limbs_) {
        uint32_t next = limb >> (32 - rest);
        limb = (limb << rest) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), words, 0u);
  }
  void ShiftRight(unsigned bits) {
    const size_t words = bits / 32;
    const unsigned rest = bits % 32;
    if (words >= limbs_.size()) {
      limbs_.clear();
      return;
    }
    limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(words));
    if (rest != 0) {
      for (size_t i = 0; i < limbs_.size(); ++i) {
        uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << (32 - rest) : 0u;
        limbs_[i] = (limbs_[i] >> rest) | high;
      }
    }
    Trim();
  }
  bool Bit(unsigned index) const {
    const size_t word = index / 32;
    return word < limbs_.size() && ((limbs_[word] >> (index % 32)) & 1u) != 0;
  }
  // Whether any bit below index is set.
  bool AnyBitBelow(unsigned index) const {
    const size_t word = index / 32;
    for (size_t i = 0; i < word && i < limbs_.size(); ++i) {
      if (limbs_[i] != 0) return true;
    }
    if (word < limbs_.size() && (index % 32) != 0) {
      if ((limbs_[word] & ((1u << (index % 32)) - 1u)) != 0) return true;
    }
    return false;
  }
  void Increment() {
    for (uint32_t& limb : limbs_) {
      if (++limb != 0) return;
    }
    limbs_.push_back(1u);
  }
  // Decimal digits, most significant first ("0" for zero).
  std::string ToDecimal() const {
    if (IsZero()) return "0";
    std::vector<uint32_t> work = limbs_;
    std::vector<uint32_t> chunks;  // base 10^9, least significant first
    while (!work.empty()) {
      uint64_t rem = 0;
      for (size_t i = work.size(); i-- > 0;) {
        uint64_t cur = (rem << 32) | work[i];
        work[i] = static_cast<uint32_t>(cur / 1000000000u);
        rem = cur % 1000000000u;
      }
      chunks.push_back(static_cast<uint32_t>(rem));
      while (!work.empty() && work.back() == 0) work.pop_back();
    }
    std::string out = FormatInt(static_cast<int32_t>(chunks.back()));
    for (size_t i = chunks.size() - 1; i-- > 0;) {
      char buf[10];
      uint32_t v = chunks[i];
      for (int k = 8; k >= 0; --k) {
        buf[k] = static_cast<char>('0' + v % 10);
        v /= 10;
      }
      out.append(buf, 9);
    }
    return out;
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<uint32_t> limbs_;
};

}  // namespace

std::string FormatFixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  // A NaN's sign bit is whatever the processor left there (the sum of two
  // NaNs keeps the one operand or the other, by the order the arithmetic
  // happened to take them in): every NaN prints the same.
  if (std::isnan(value)) return "nan";
  const bool negative = std::signbit(value);
  if (std::isinf(value)) return negative ? "-inf" : "inf";

  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int exponent;
  if (biased == 0) {
    exponent = -1074;
  } else {
    mantissa |= uint64_t{1} << 52;
    exponent = biased - 1075;
  }

  // |value| * 10^decimals = mantissa * 10^decimals * 2^exponent, rounded to
  // the nearest integer, ties to even.
  BigUint scaled(mantissa);
  for (int i = 0; i < decimals; ++i) scaled.MultiplySmall(10);
  if (exponent >= 0) {
    scaled.ShiftLeft(static_cast<unsigned>(exponent));
  } else {
    const unsigned shift = static_cast<unsigned>(-exponent);
    const bool halfBit = scaled.Bit(shift - 1);
    const bool belowHalf = scaled.AnyBitBelow(shift - 1);
    scaled.ShiftRight(shift);
    if (halfBit && (belowHalf || scaled.Bit(0))) scaled.Increment();
  }

  std::string digits = scaled.ToDecimal();
  if (static_cast<int>(digits.size()) <= decimals) {
    digits.insert(0, static_cast<size_t>(decimals + 1) - digits.size(), '0');
  }
  std::string out;
  if (negative) out += '-';
  out.append(digits, 0, digits.size() - static_cast<size_t>(decimals));
  if (decimals > 0) {
    out += '.';
    out.append(digits, digits.size() - static_cast<size_t>(decimals), std::string::npos);
  }
  return out;
}

// t = v * 10 and d = 1; while d < 8 and t fails the test, t *= 10 and d += 1.
// t passes when t <= 0, or when t < 2^31 and t has no fractional part. So a
// value that is negative or zero prints with one decimal, a positive one with
// the fewest decimals (up to 7) that make it whole below 2^31, else with 8.
int ScriptNumberDecimals(double value) {
  double t = value * 10.0;
  int d = 1;
  auto passes = [](double x) { return x <= 0.0 || (x < 2147483648.0 && x == std::floor(x)); };
  while (d < 8 && !passes(t)) {
    t *= 10.0;
    ++d;
  }
  return d;
}

std::string FormatScriptNumber(double value) { return FormatFixed(value, ScriptNumberDecimals(value)); }
