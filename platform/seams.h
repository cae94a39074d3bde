// Seams: the hooks through which the logic reaches windows, other operators and platform
// pieces. Each seam is declared with its name and registers itself, so that after the
// program's assembly one check can list every required seam that is still empty. A required
// seam called while empty reports itself by name (a failed test in test builds, a trace line
// and a line on standard error in the program) and then answers with its result type's
// default. A seam that may stay empty says why where it is declared (TSeamOptional).
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorin {

// Why a seam may stay empty: the reason is kept beside its name in the registry.
struct TSeamOptional {
  const char* Reason;
};

struct TSeamInfo {
  std::string Name;
  bool Required = true;
  std::string Reason;  // for an optional seam: why it may stay empty
  bool Set = false;
};

// Every registered seam as it stands now.
std::vector<TSeamInfo> RegisteredSeams();
// The names of the required seams that are empty now.
std::vector<std::string> UnsetRequiredSeams();
// Called with the seam's name when an empty required seam is called. The default writes a
// line to standard error and to the trace log; tests install one that fails the test.
using TEmptySeamReporter = std::function<void(const std::string& name)>;
void SetEmptySeamReporter(TEmptySeamReporter reporter);
void ReportEmptySeam(const std::string& name);
// The trace-log writer the default reporter uses (the shell sets it).
void SetSeamTraceWriter(std::function<void(const std::string& line)> writer);

namespace seams_detail {
struct TEntry {
  const char* Name;
  bool Required;
  const char* Reason;
  const void* Object;
  bool (*IsSet)(const void*);
};
void Register(const TEntry& entry);
void Unregister(const void* object);
}  // namespace seams_detail

template <class Sig>
class TSeam;

template <class R, class... A>
class TSeam<R(A...)> {
 public:
  using Function = std::function<R(A...)>;

  explicit TSeam(const char* name) : name_(name) { Register(true, nullptr); }
  TSeam(const char* name, TSeamOptional optional) : name_(name) { Register(false, optional.Reason); }
  // A copy (a test saving the hooks to restore them) is not registered itself.
  TSeam(const TSeam& other) : name_(other.name_), fn_(other.fn_), required_(other.required_) {}
  TSeam& operator=(const TSeam& other) {
    fn_ = other.fn_;
    return *this;
  }
  ~TSeam() {
    if (registered_) seams_detail::Unregister(this);
  }

  template <class F, class = std::enable_if_t<std::is_constructible_v<Function, F&&> &&
                                              !std::is_same_v<std::decay_t<F>, TSeam>>>
  TSeam& operator=(F&& f) {
    fn_ = Function(std::forward<F>(f));
    return *this;
  }
  TSeam& operator=(std::nullptr_t) {
    fn_ = nullptr;
    return *this;
  }

  explicit operator bool() const { return static_cast<bool>(fn_); }
  const char* Name() const { return name_; }
  const Function& Get() const { return fn_; }

  // Calls the bound function; an empty required seam reports itself and gives R's default.
  R operator()(A... args) const {
    if (!fn_) {
      if (required_) ReportEmptySeam(name_);
      if constexpr (!std::is_void_v<R>) return R{};
      else return;
    }
    return fn_(std::forward<A>(args)...);
  }

 private:
  void Register(bool required, const char* reason) {
    required_ = required;
    registered_ = true;
    seams_detail::Register({name_, required, reason, this,
                            [](const void* o) { return static_cast<bool>(static_cast<const TSeam*>(o)->fn_); }});
  }

  const char* name_;
  Function fn_;
  bool required_ = false;
  bool registered_ = false;
};

}  // namespace quorin
