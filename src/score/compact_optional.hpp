/*
 * Two compact optional types for score records. OptionalFraction marks absence with a zero
 * denominator inside the Fraction itself, so it costs no flag. BoxedOptional keeps its value on
 * the heap behind a unique_ptr, so an absent value costs one pointer, and copies duplicate the
 * value. Both offer has_value, operator bool, dereference and reset with std::optional's spelling,
 * so callers read them the same way.
 */
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <utility>

#include "fraction/fraction.hpp"

namespace vorlia {

// A Fraction or nothing in the Fraction's own 16 bytes: absence is a zero
// denominator, which no Fraction has. Reads like std::optional<Fraction>.
class OptionalFraction {
 public:
  constexpr OptionalFraction() noexcept = default;
  constexpr OptionalFraction(std::nullopt_t) noexcept {}
  constexpr OptionalFraction(Fraction value) noexcept : value_(value) {}
  // An empty std::optional becomes the zero-denominator marker, so absence survives the
  // conversion.
  constexpr OptionalFraction(const std::optional<Fraction>& value) noexcept : value_(value.value_or(kAbsent)) {}

  constexpr bool has_value() const noexcept { return value_.denominator != 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // Dereferencing an absent value yields the {0, 0} marker itself, so callers test has_value
  // first.
  constexpr const Fraction& operator*() const noexcept { return value_; }
  constexpr const Fraction* operator->() const noexcept { return &value_; }
  constexpr Fraction value_or(Fraction fallback) const noexcept { return has_value() ? value_ : fallback; }
  constexpr void reset() noexcept { value_ = kAbsent; }

  // Compares the stored Fractions with Fraction's own ==, so two absent values both compare as {0,
  // 0}.
  friend constexpr bool operator==(const OptionalFraction&, const OptionalFraction&) = default;

 private:
  static constexpr Fraction kAbsent{0, 0};
  Fraction value_ = kAbsent;
};
// Holds the class to its purpose: no flag or padding beside the Fraction.
static_assert(sizeof(OptionalFraction) == sizeof(Fraction));

// An optional value kept behind one pointer and copied deeply: a single word
// while absent, for values that most records lack. Reads like std::optional.
template <class T>
class BoxedOptional {
 public:
  constexpr BoxedOptional() noexcept = default;
  constexpr BoxedOptional(std::nullopt_t) noexcept {}
  // A copy allocates its own T, so two optionals never share a value; an empty source copies as
  // null.
  BoxedOptional(const BoxedOptional& other) : value_(copy_of(other)) {}
  BoxedOptional(BoxedOptional&&) noexcept = default;
  BoxedOptional& operator=(const BoxedOptional& other) {
    // Self-assignment is skipped; otherwise the old box is replaced by a fresh copy, or released
    // when other is empty.
    if (this != &other) value_ = copy_of(other);
    return *this;
  }
  BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
  template <class U>
    requires std::constructible_from<T, U&&> && std::assignable_from<T&, U&&>
  BoxedOptional& operator=(U&& value) {
    // An existing box is reused by assigning into its T; only an empty optional allocates.
    if (value_)
      *value_ = std::forward<U>(value);
    else
      value_ = std::make_unique<T>(std::forward<U>(value));
    return *this;
  }
  ~BoxedOptional() = default;

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  T& operator*() noexcept { return *value_; }
  const T& operator*() const noexcept { return *value_; }
  T* operator->() noexcept { return value_.get(); }
  const T* operator->() const noexcept { return value_.get(); }
  void reset() noexcept { value_.reset(); }

  friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
    // Equal when both are empty, or both hold values that compare equal.
    return a.value_ ? b.value_ && *a.value_ == *b.value_ : !b.value_;
  }
  friend bool operator==(const BoxedOptional& a, const T& b) { return a.value_ && *a.value_ == b; }

 private:
  static std::unique_ptr<T> copy_of(const BoxedOptional& other) {
    return other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
  }

  std::unique_ptr<T> value_;
};

}  // namespace vorlia
