/*
 * Turns the program's arguments into one Command, and prints the usage and help from the same
 * option table that the parser reads. ParseCommandLine first decides whether the line is for the
 * toolkit, then collects each option's raw text, checks which options may stand together, and only
 * then reads the values through Region, Delay, Integer and TypeOfName. The first thing wrong ends
 * the parse with a Refused command whose reason Fill builds from a string table text. The
 * collected values are views into the caller's arguments, while the returned Command holds its own
 * strings.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/image/FileNaming.h"
#include "core/resources/StringTable.h"

namespace {

using Id = OptionSpec::Id;
namespace Text = StringTable;

// Rows stand in the order of OptionSpec::Id, because the parser stores a value by its row and
// looks it up by its id. A row added or moved here needs the same change in the enum.
constexpr OptionSpec kOptions[] = {
    {Id::Help, "help", 'h', "", Text::kHelpHelp},
    {Id::Version, "version", 'V', "", Text::kHelpVersion},
    {Id::Capture, "capture", 0, "desktop|window|region=X,Y,W,H", Text::kHelpCapture},
    {Id::Output, "output", 0, "FILE", Text::kHelpOutput},
    {Id::Format, "format", 0, "bmp|jpeg|png", Text::kHelpFormat},
    {Id::Quality, "quality", 0, "0-100", Text::kHelpQuality},
    {Id::Pointer, "pointer", 0, "", Text::kHelpPointer},
    {Id::Delay, "delay", 0, "SECONDS", Text::kHelpDelay},
    {Id::Start, "start", 0, "", Text::kHelpStart},
    {Id::Stop, "stop", 0, "", Text::kHelpStop},
};
constexpr size_t kOptionCount = std::size(kOptions);

// The toolkit's own options, which the window program takes: a command line that begins with one
// of them starts the window.
constexpr std::string_view kToolkitOptions[] = {"platform",
                                                "platformpluginpath",
                                                "platformtheme",
                                                "plugin",
                                                "qwindowgeometry",
                                                "qwindowicon",
                                                "qwindowtitle",
                                                "reverse",
                                                "session",
                                                "display",
                                                "geometry",
                                                "style",
                                                "stylesheet",
                                                "widgetcount",
                                                "name",
                                                "title",
                                                "nograb",
                                                "dograb",
                                                "sync",
                                                "qmljsdebugger"};

// Takes the single-dash form only, and compares the part before any "=": "-style=fusion" is looked
// up as "style". Without "=", find gives npos and substr runs to the end of the argument.
bool ToolkitOption(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') return false;
  const std::string_view name = argument.substr(1, argument.find('=') - 1);
  return std::find(std::begin(kToolkitOptions), std::end(kToolkitOptions), name) !=
         std::end(kToolkitOptions);
}

// The longest wait that a delay may ask for: an hour.
constexpr int64_t kMaxDelayMs = 3600 * 1000;

// Puts the values in place of the first "%1" and the first "%2" of a string table text. A mark
// that the text lacks is passed over, and "%2" becomes empty when no second value is given.
std::string Fill(int id, std::string_view first, std::string_view second = {}) {
  std::string text = StringTable::Text(id);
  for (const auto& [mark, value] : {std::pair{"%1", first}, std::pair{"%2", second}}) {
    const size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, 2, value);
  }
  return text;
}

std::string Dashed(const OptionSpec& spec) {
  std::string dashed("--");
  dashed.append(spec.name);
  return dashed;
}

// The option an argument names, and its value when given after "=".
struct Named {
  const OptionSpec* spec = nullptr;
  std::optional<std::string_view> value;
};

// Matches a whole argument: "-h" by its short letter, "--help" by its full name, with no
// abbreviations and no joined short letters. A bare "--" leaves an empty name, which no row has.
std::optional<Named> Name(std::string_view argument) {
  if (argument.size() == 2 && argument[0] == '-' && argument[1] != '-') {
    for (const OptionSpec& spec : kOptions)
      if (spec.shortName != 0 && spec.shortName == argument[1]) return Named{&spec, std::nullopt};
    return std::nullopt;
  }
  if (!argument.starts_with("--")) return std::nullopt;
  std::string_view name = argument.substr(2);
  std::optional<std::string_view> value;
  // Only the first "=" splits, so "--capture=region=1,2,3,4" gives the name "capture" and the
  // value "region=1,2,3,4". With "--output=" the value is present but empty, which is not the same
  // as no value.
  if (const size_t equals = name.find('='); equals != std::string_view::npos) {
    value = name.substr(equals + 1);
    name = name.substr(0, equals);
  }
  for (const OptionSpec& spec : kOptions)
    if (spec.name == name) return Named{&spec, value};
  return std::nullopt;
}

// A whole decimal integer, sign allowed, nothing around it.
std::optional<int64_t> Integer(std::string_view text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const char* begin = text.data();
  // A leading minus is read, a leading plus is refused.
  if (begin != end && *begin == '+') return std::nullopt;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // Text left over, as in "12x", stops from_chars before the end; a number too large for 64 bits
  // comes back as an error.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Reads X,Y,W,H. The first three numbers each end at a comma and the fourth takes all that is
// left, so a fifth number makes Integer fail on "4,5", and an empty piece fails there too.
std::optional<PixelRect> Region(std::string_view text) {
  std::array<int64_t, 4> numbers{};
  for (size_t i = 0; i < numbers.size(); ++i) {
    const size_t comma = i + 1 < numbers.size() ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return std::nullopt;
    const std::optional<int64_t> number = Integer(text.substr(0, comma));
    if (!number) return std::nullopt;
    numbers[i] = *number;
    // After the last number comma equals the size, and substr would throw for a start beyond the
    // end, hence the min.
    text = text.substr(std::min(comma + 1, text.size()));
  }
  const auto [x, y, width, height] = numbers;
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (x < kMin || y < kMin || width < 0 || height < 0 || x + width > kMax || y + height > kMax ||
      x > kMax || y > kMax)
    return std::nullopt;
  return PixelRect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                   static_cast<int>(height)};
}

// Seconds as a decimal number with at most three places after the point.
std::optional<std::chrono::milliseconds> Delay(std::string_view text) {
  // "1.5" gives whole "1" and fraction "5": 1 becomes 1000 ms, then the 5 counts 100 each, 1500 in
  // all. Without a point, whole is the entire text.
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  // Seven digits at most keep the sum far inside 64 bits before the limit is checked. Both "5."
  // and ".5" are refused.
  if (whole.empty() || whole.size() > 7 || fraction.size() > 3 ||
      (point != std::string_view::npos && fraction.empty()))
    return std::nullopt;
  int64_t ms = 0;
  for (const char digit : whole) {
    if (digit < '0' || digit > '9') return std::nullopt;
    ms = ms * 10 + (digit - '0');
  }
  int64_t scale = 1000;
  ms *= scale;
  for (const char digit : fraction) {
    if (digit < '0' || digit > '9') return std::nullopt;
    scale /= 10;
    ms += (digit - '0') * scale;
  }
  // The limit itself is allowed: "3600" passes, "3600.001" does not.
  if (ms > kMaxDelayMs) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

// The file type that an output name's extension gives, as the window reads it.
std::optional<int> TypeOfName(std::string_view path) {
  const int32_t type = FileTypeOf(FormatForPath(path));
  // A negative type means that the name settles none, which callers treat as no clash.
  return type >= 0 ? std::optional<int>(type) : std::nullopt;
}

Command Refused(std::string reason) {
  Command command;
  command.action = Command::Action::Refused;
  command.reason = std::move(reason);
  return command;
}

}  // namespace

std::span<const OptionSpec> Options() {
  return kOptions;
}

Command ParseCommandLine(std::span<const std::string_view> arguments) {
  // One argument of ours anywhere makes the whole line ours. "-style fusion --help" is therefore
  // parsed here and refused at "-style", while "-style fusion" alone goes to the window untouched.
  bool ours = false;
  for (const std::string_view argument : arguments)
    ours = ours || Name(argument).has_value();
  if (arguments.empty() || (!ours && ToolkitOption(arguments.front()))) return Command{};

  // Each option's value as given, in the order of the table; the first option seen.
  std::array<std::optional<std::string_view>, kOptionCount> given;
  std::vector<const OptionSpec*> seen;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::optional<Named> named = Name(arguments[i]);
    if (!named) return Refused(Fill(Text::kUnknownOption, arguments[i]));
    const OptionSpec& spec = *named->spec;
    const size_t row = static_cast<size_t>(&spec - kOptions);
    // Short and long forms share a row, so "-h --help" counts as given twice.
    if (given[row]) return Refused(Fill(Text::kOptionTwice, Dashed(spec)));
    std::string_view value;
    if (spec.argument.empty()) {
      if (named->value) return Refused(Fill(Text::kBadValue, Dashed(spec), *named->value));
    } else if (named->value) {
      value = *named->value;
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken whatever it looks like, so "--quality -5" reaches the range
      // check below as "-5".
      value = arguments[++i];
    } else {
      return Refused(Fill(Text::kMissingValue, Dashed(spec)));
    }
    // An option without a value stores an empty view, which still marks it as given.
    given[row] = value;
    seen.push_back(&spec);
  }
  const auto has = [&](Id id) { return given[static_cast<size_t>(id)].has_value(); };
  // Dereferences without a check, so it may be called only for an option that has() confirms.
  const auto value = [&](Id id) { return *given[static_cast<size_t>(id)]; };
  const auto bad = [&](Id id) {
    return Refused(Fill(Text::kBadValue, Dashed(kOptions[static_cast<size_t>(id)]), value(id)));
  };

  // Those that stand alone, or with capture's options only.
  for (const Id alone : {Id::Help, Id::Version, Id::Start, Id::Stop, Id::Capture}) {
    // Help, version, start and stop each refuse any companion, so "--help --version" clashes. Past
    // this loop, more than one option seen means capture with its settings, or such settings
    // without it.
    if (!has(alone)) continue;
    for (const OptionSpec* other : seen) {
      const bool withCapture = alone == Id::Capture && other->id != Id::Help &&
                               other->id != Id::Version && other->id != Id::Start &&
                               other->id != Id::Stop;
      if (other->id != alone && !withCapture)
        return Refused(Fill(Text::kOptionsClash, Dashed(kOptions[static_cast<size_t>(alone)]),
                            Dashed(*other)));
    }
  }
  Command command;
  if (has(Id::Help)) command.action = Command::Action::Help;
  if (has(Id::Version)) command.action = Command::Action::Version;
  if (has(Id::Start)) command.action = Command::Action::Start;
  if (has(Id::Stop)) command.action = Command::Action::Stop;
  if (!has(Id::Capture)) {
    // Each argument read so far added to seen or returned, so seen has a front here. A lone
    // "--output FILE" leaves the action at Window and is refused for want of --capture.
    if (seen.size() > 1 || command.action == Command::Action::Window)
      return Refused(Fill(Text::kNeedsCapture, Dashed(*seen.front())));
    return command;
  }

  command.action = Command::Action::Capture;
  CaptureRequest& request = command.request;
  const std::string_view target = value(Id::Capture);
  if (target == "desktop") {
    request.target = CaptureRequest::Target::Desktop;
  } else if (target == "window") {
    request.target = CaptureRequest::Target::ActiveWindow;
  } else if (target.starts_with("region=")) {
    // Drops the seven characters of "region=", leaving "0,0,640,480" for example.
    const std::optional<PixelRect> region = Region(target.substr(7));
    if (!region) return bad(Id::Capture);
    request.target = CaptureRequest::Target::Region;
    request.region = *region;
  } else {
    return bad(Id::Capture);
  }
  if (has(Id::Output)) {
    if (value(Id::Output).empty()) return bad(Id::Output);
    request.output = std::string(value(Id::Output));
  }
  if (has(Id::Format)) {
    const std::string_view format = value(Id::Format);
    if (format == "bmp") {
      request.fileType = kBmpFileType;
    } else if (format == "jpeg") {
      request.fileType = kJpegFileType;
    } else if (format == "png") {
      request.fileType = kPngFileType;
    } else {
      return bad(Id::Format);
    }
    // An output name that settles no type goes with any format; only a different type clashes.
    const std::optional<int> named = request.output ? TypeOfName(*request.output) : std::nullopt;
    if (named && named != request.fileType)
      return Refused(Fill(Text::kFormatClash, format, *request.output));
  }
  if (has(Id::Quality)) {
    const std::optional<int64_t> quality = Integer(value(Id::Quality));
    if (!quality || *quality < 0 || *quality > 100) return bad(Id::Quality);
    // An explicit format counts before the output name. When neither settles a type, the quality
    // is accepted, as the file may still turn out a JPEG. In the refusal below, a set fileType
    // means that --format was given, so its value can be read.
    const std::optional<int> type =
        request.fileType ? request.fileType
                         : (request.output ? TypeOfName(*request.output) : std::nullopt);
    // Only a JPEG file has a quality.
    if (type == kBmpFileType || type == kPngFileType)
      return Refused(Fill(Text::kOptionsClash, "--quality",
                          request.fileType
                              ? std::string("--format ") + std::string(value(Id::Format))
                              : *request.output));
    request.jpegQuality = static_cast<int>(*quality);
  }
  request.pointer = has(Id::Pointer);
  if (has(Id::Delay)) {
    const std::optional<std::chrono::milliseconds> delay = Delay(value(Id::Delay));
    if (!delay) return bad(Id::Delay);
    request.delay = *delay;
  }
  return command;
}

std::string UsageText(std::string_view program) {
  return Fill(Text::kUsage, program);
}

std::string HelpText(std::string_view program) {
  std::string text = UsageText(program);
  text.append("\n").append(Text::Load(Text::kHelpIntro)).append("\n\n");
  text.append(Text::Load(Text::kHelpOptions)).append("\n");
  // The help texts start at column 42, or two spaces after a longer left part. "--capture" with
  // its argument ends at 45, so its text starts at 47.
  for (const OptionSpec& spec : kOptions) {
    std::string left(2, ' ');
    if (spec.shortName != 0) {
      left.push_back('-');
      left.push_back(spec.shortName);
      left.append(", ");
    } else {
      // As wide as "-h, ", so that the long names line up.
      left.append(4, ' ');
    }
    left.append(Dashed(spec));
    if (!spec.argument.empty()) left.append(1, ' ').append(spec.argument);
    left.resize(std::max<size_t>(left.size() + 2, 42), ' ');
    text.append(left).append(Text::Load(spec.helpId)).append(1, '\n');
  }
  return text;
}
