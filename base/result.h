// What link/ and data/ return: a value, or the reason it could not be had. Reasons are
// texts for the log, so a failed stage can say which check failed without exceptions
// crossing a layer.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

struct Failure {
  std::string reason;
};

template <typename T = void>
class Result {
 public:
  Result(T value) : m_outcome(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : m_outcome(std::in_place_index<1>, std::move(failure)) {}

  explicit operator bool() const { return m_outcome.index() == 0; }
  T& value() { return std::get<0>(m_outcome); }
  const T& value() const { return std::get<0>(m_outcome); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Empty for a success.
  const std::string& reason() const { return m_outcome.index() == 1 ? std::get<1>(m_outcome).reason : empty(); }
  Failure failure() const { return Failure{reason()}; }

 private:
  static const std::string& empty() {
    static const std::string kText;
    return kText;
  }

  std::variant<T, Failure> m_outcome;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : m_failure(std::move(failure)) {}

  explicit operator bool() const { return !m_failure; }
  // Empty for a success.
  const std::string& reason() const { return m_failure ? m_failure->reason : empty(); }
  Failure failure() const { return Failure{reason()}; }

 private:
  static const std::string& empty() {
    static const std::string kText;
    return kText;
  }

  std::optional<Failure> m_failure;
};
