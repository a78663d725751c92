// The workbench's pages at scale: fills a log database with realistic events generated in SQL
// (default 10,000,000 over 90 days of 400 desktops, loaded a day per statement so the kept
// statistics are kept as by loads), with summaries, alerts, reports and configurations; starts the
// real LmrWorkbenchApp on it and times each page's API, then reports its peak RSS during a 30-day
// event-range analysis.
//
// Needs the throwaway cluster: eval "$(bash scripts/pg-throwaway.sh start /tmp/pg-bench)".
// Environment: LMR_BENCH_EVENTS (events, default 10000000), LMR_BENCH_RUNS (timed calls per API,
// default 3; the first after the program started is reported as cold, the median of the rest as
// warm), LMR_BENCH_LOG_DB (use this already filled log database and keep it),
// LMR_BENCH_KEEP=1 (keep the databases made), LMR_BENCH_WORKBENCH (program; default
// ../bin/LmrWorkbenchApp beside this benchmark).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HttpClient.h"

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::string Env(const char* name, const std::string& def = "") {
  const char* v = std::getenv(name);
  return v && *v ? v : def;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The 1-minute load average of the machine (shared: figures are read beside it).
std::string LoadAverage() {
  std::string text = ReadText("/proc/loadavg");
  return text.substr(0, text.find(' '));
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void Exec(const std::string& db, const std::string& sql) {
  pqxx::connection c("dbname=" + db);
  pqxx::nontransaction tx(c);
  tx.exec(sql);
}

std::string Value(const std::string& db, const std::string& sql) {
  pqxx::connection c("dbname=" + db);
  pqxx::nontransaction tx(c);
  pqxx::result r = tx.exec(sql);
  return r.empty() || r[0][0].is_null() ? "" : r[0][0].c_str();
}

void CreateDatabase(const std::string& name, const fs::path& script) {
  {
    pqxx::connection admin("dbname=postgres");
    pqxx::nontransaction tx(admin);
    tx.exec("CREATE DATABASE " + tx.quote_name(name));
  }
  pqxx::connection c("dbname=" + name);
  pqxx::work tx(c);
  tx.exec(ReadText(script));
  tx.commit();
}

void DropDatabase(const std::string& name) {
  try {
    pqxx::connection admin("dbname=postgres");
    pqxx::nontransaction tx(admin);
    tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(name) + " WITH (FORCE)");
  } catch (...) {
  }
}

// Events of one UTC day ($1: day number from 0, $2: events that day, $3: first event number).
// 400 desktops (3 user domains, one user each), one session per desktop and day, working hours,
// 60 programs of which 6 browsers on 30 web apps, waits on about a tenth of the events.
const char* const kDayEvents = R"SQL(
INSERT INTO log_dex_events (lfue_event_type, lfue_epoch_timestamp, lfue_event_time, lfue_local_event_time,
  lfue_time_zone_bias, lfue_computer_domain_name, lfue_computer_name, lfue_ip_address, lfue_manufacturer,
  lfue_win_version, lfue_portable, lfue_Lmrhub_ver_no, lfue_user_domain_name, lfue_username, lfue_logon_id,
  lfue_language_code, lfue_country_code, lfue_win_session_no, lfue_Lmr_user_session_id,
  lfue_user_session_epoch_start_time, lfue_exe_pid, lfue_exe_name, lfue_exe_path, lfue_exe_version,
  lfue_exe_is_a_browser, lfue_url, lfue_url_root, lfue_window_title, lfue_window_class, lfue_window_rect,
  lfue_active_time, lfue_user_wait_time, lfue_app_response_time, lfue_cursor_wait_time,
  lfue_window_not_responding_time, lfue_DXR, lfue_ru_cpu_util, lfue_ru_ram_util, lfue_cpu_bottleneck_detected,
  lfue_ram_bottleneck_detected, lfue_disk_bottleneck_detected, lfue_net_bottleneck_detected,
  lfue_resource_bottleneck_count, lfue_hardware_config_hash, lfue_software_config_hash)
SELECT CASE WHEN g.n % 50 = 0 THEN 'SessionStart' ELSE 'ActiveTime' END,
  extract(epoch FROM t)::bigint, t, t + interval '1 hour', -60,
  'CORP' || (c % 3), 'PC-' || lpad(c::text, 4, '0'), '10.0.' || (c / 250) || '.' || (c % 250),
  'Maker' || (c % 5), '6.1.' || (c % 3), c % 4 = 0, '4.2.1',
  'CORP' || (c % 3), 'user' || lpad(c::text, 4, '0'), 'L' || c, 'en', 'GB', 2,
  'PC-' || lpad(c::text, 4, '0') || '#user' || lpad(c::text, 4, '0') || '#' || $1,
  extract(epoch FROM day)::bigint + 28800, 1000 + c, 'prog' || p || '.exe',
  '/opt/apps/prog' || p || '/prog' || p || '.exe', '1.' || (p % 7), p < 6,
  CASE WHEN p < 6 THEN 'https://app' || w || '.example.org/section/' || (g.n % 97) || '/item?id=' || g.n ELSE '' END,
  CASE WHEN p < 6 THEN 'app' || w || '.example.org' ELSE '' END,
  'Document ' || (g.n % 1000) || ' - prog' || p, 'WindowClass' || p, '0:0:1920:1080|100:100:900:700',
  active, wait, wait * 0.6, wait * 0.3, wait * 0.1, wait / active * 100,
  random() * 100, random() * 100, r < 0.03, r > 0.98, r BETWEEN 0.5 AND 0.51, r BETWEEN 0.6 AND 0.605,
  0, 'hw' || (c % 40), 'sw' || (c % 90)
FROM (SELECT n, $3::bigint + n AS k, random() AS r FROM generate_series(0, $2::int - 1) AS n) g
CROSS JOIN LATERAL (SELECT timestamp '2026-01-01' + ($1 || ' days')::interval AS day) d
CROSS JOIN LATERAL (SELECT (g.k * 7919) % 400 AS c, floor(60 * power(random(), 2))::int AS p,
  floor(30 * power(random(), 2))::int AS w, 5 + random() * 55 AS active,
  CASE WHEN random() < 0.1 THEN random() * 6 ELSE 0 END AS wait,
  d.day + interval '7 hours' + (g.n::float8 / $2) * interval '11 hours' AS t) x
)SQL";

// Summaries as the summary service keeps them: hourly per computer, user, program and web app and
// daily for all (periodic); one rolling row per computer, user session, program, web app and
// configuration, and "All".
const char* const kSummaries = R"SQL(
INSERT INTO summary_dex_metrics (sument_summary_type, sument_summary_frequency, sument_entity_type,
  sument_entity_name, sument_entity_friendly_name, sument_bucket_name, sument_time_period_start,
  sument_time_period_end, sument_uat_total, sument_uat_count, sument_uat_max, sument_uwt_total,
  sument_uwt_count, sument_uwt_max, sument_cwt_total, sument_cwt_count, sument_cwt_max, sument_art_total,
  sument_art_count, sument_art_max, sument_wnrt_total, sument_wnrt_count, sument_wnrt_max,
  sument_tot_bneck_count, sument_cpu_bneck_count, sument_ram_bneck_count, sument_disk_bneck_count,
  sument_net_bneck_count)
SELECT kind, freq, etype, ename, ename, kind || '|' || freq || '|' || etype || '|' || ename || '|' || pstart,
  pstart, pend, uat, n, uatmax, uwt, n, uwtmax, uwt * 0.3, n, uwtmax * 0.3, uwt * 0.6, n, uwtmax * 0.6,
  uwt * 0.1, n, uwtmax * 0.1, cpu + ram, cpu, ram, 0, 0
FROM (
  SELECT 'Periodic' AS kind, 'hour' AS freq, e.etype, e.ename, date_trunc('hour', lfue_event_time) AS pstart,
    date_trunc('hour', lfue_event_time) + interval '1 hour' AS pend, sum(lfue_active_time) AS uat, count(*) AS n,
    max(lfue_active_time) AS uatmax, sum(lfue_user_wait_time) AS uwt, max(lfue_user_wait_time) AS uwtmax,
    count(*) FILTER (WHERE lfue_cpu_bottleneck_detected) AS cpu, count(*) FILTER (WHERE lfue_ram_bottleneck_detected) AS ram
  FROM log_dex_events CROSS JOIN LATERAL (VALUES ('ComputerName|*', lfue_computer_name),
    ('UserDomain\UserName|*', lfue_user_domain_name || '\' || lfue_username), ('ExeName|*', lfue_exe_name),
    ('URLRoot|*', NULLIF(lfue_url_root, ''))) AS e(etype, ename)
  WHERE lfue_event_type = 'ActiveTime' AND e.ename IS NOT NULL GROUP BY 1, 2, 3, 4, 5, 6
  UNION ALL
  SELECT 'Periodic', 'day', 'All', 'All', date_trunc('day', lfue_event_time), date_trunc('day', lfue_event_time) + interval '1 day',
    sum(lfue_active_time), count(*), max(lfue_active_time), sum(lfue_user_wait_time), max(lfue_user_wait_time),
    count(*) FILTER (WHERE lfue_cpu_bottleneck_detected), count(*) FILTER (WHERE lfue_ram_bottleneck_detected)
  FROM log_dex_events WHERE lfue_event_type = 'ActiveTime' GROUP BY 5, 6
  UNION ALL
  SELECT 'Rolling', 'minute', e.etype, e.ename, min(lfue_event_time), max(lfue_event_time),
    sum(lfue_active_time), count(*), max(lfue_active_time), sum(lfue_user_wait_time), max(lfue_user_wait_time),
    count(*) FILTER (WHERE lfue_cpu_bottleneck_detected), count(*) FILTER (WHERE lfue_ram_bottleneck_detected)
  FROM log_dex_events CROSS JOIN LATERAL (VALUES ('ComputerName|*', lfue_computer_name),
    ('UserSession|*', lfue_lmr_user_session_id), ('ExeName|*', lfue_exe_name),
    ('ExeName+ExeVersion|*', lfue_exe_name || '+' || lfue_exe_version), ('URLRoot|*', NULLIF(lfue_url_root, '')),
    ('HWConfig|*', lfue_hardware_config_hash), ('SWConfig|*', lfue_software_config_hash),
    ('HWSWConfig|*', lfue_hardware_config_hash || '+' || lfue_software_config_hash), ('All', 'All')) AS e(etype, ename)
  WHERE lfue_event_type = 'ActiveTime' AND e.ename IS NOT NULL GROUP BY 3, 4
) s
)SQL";

const char* const kOthers = R"SQL(
INSERT INTO log_computer_config_index (confxlog_config_hash, confxlog_config_type, confxlog_config_friendly_name,
  confxlog_config, confxlog_config_text)
SELECT 'hw' || n, 'HW', 'Hardware ' || n, '{"cpu":"x' || n || '"}', repeat('hardware line ' || n || E'\n', 40)
FROM generate_series(0, 39) n
UNION ALL
SELECT 'sw' || n, 'SW', 'Software ' || n, '{"apps":"y' || n || '"}', repeat('software line ' || n || E'\n', 200)
FROM generate_series(0, 89) n;
INSERT INTO log_computer_config_changes (conflog_config_change_timestamp, conflog_computer_domain_name,
  conflog_computer_name, conflog_hardware_config_hash, conflog_software_config_hash, conflog_software_config_diffs)
SELECT timestamp '2026-01-01' + (n % 90) * interval '1 day', 'CORP' || (n % 3), 'PC-' || lpad((n % 400)::text, 4, '0'),
  'hw' || (n % 40), 'sw' || (n % 90), 'changed ' || n
FROM generate_series(0, 3999) n;
INSERT INTO log_dex_alerts (uxalog_triage_score, uxalog_severity_level, uxalog_severity_level_text,
  uxalog_alert_timestamp, uxalog_alert_local_timestamp, uxalog_alert_name, uxalog_alert_text,
  uxalog_alert_event_count, uxalog_alert_event_count_threshold, uxalog_alert_check_period_start,
  uxalog_alert_check_period_end)
SELECT n % 100, n % 4, 'Level ' || (n % 4), timestamp '2026-01-01' + n * interval '30 minutes',
  timestamp '2026-01-01' + n * interval '30 minutes' + interval '1 hour', 'Alert ' || (n % 20),
  'Too many waits in period ' || n, n % 300, 100, timestamp '2026-01-01' + n * interval '30 minutes' - interval '1 hour',
  timestamp '2026-01-01' + n * interval '30 minutes'
FROM generate_series(0, 4319) n;
INSERT INTO log_dex_reports (DXRlog_report_timestamp, DXRlog_report_local_timestamp, DXRlog_report_name,
  DXRlog_report_text, DXRlog_report_period_start, DXRlog_report_period_end)
SELECT timestamp '2026-01-01' + n * interval '1 day', timestamp '2026-01-01' + n * interval '1 day', 'Daily ' || (n % 3),
  '<html><body>' || repeat('<p>report line</p>', 500) || '</body></html>',
  timestamp '2026-01-01' + (n - 1) * interval '1 day', timestamp '2026-01-01' + n * interval '1 day'
FROM generate_series(0, 269) n;
)SQL";

void FillLogDatabase(const std::string& db, long long events) {
  const int days = 90;
  std::cout << "filling " << db << " with " << events << " events over " << days << " days..." << std::endl;
  auto start = Clock::now();
  pqxx::connection c("dbname=" + db);
  {
    pqxx::nontransaction tx(c);
    tx.exec("SELECT setseed(0.4)");
  }
  c.prepare("day", kDayEvents);
  long long done = 0;
  for (int d = 0; d < days; ++d) {
    const long long n = events * (d + 1) / days - done;
    pqxx::work tx(c);
    tx.exec_prepared("day", d, n, done);
    tx.commit();
    done += n;
    if (d % 10 == 9) std::cout << "  day " << d + 1 << ": " << done << " events, " << Seconds(start) << " s" << std::endl;
  }
  const double loadSeconds = Seconds(start);
  auto t = Clock::now();
  Exec(db, kSummaries);
  Exec(db, kOthers);
  Exec(db, "VACUUM ANALYZE");
  std::cout << "events " << loadSeconds << " s (" << static_cast<long long>(events / loadSeconds)
            << " events/s with the kept statistics, load average " << LoadAverage() << "), summaries and the rest "
            << Seconds(t) << " s" << std::endl;
}

// The program in a folder of its own, as the browser tests run it.
struct TWorkbench {
  pid_t Pid = 0;
  uint16_t Port = 0;
  fs::path Dir;

  bool Start(const fs::path& exe, const fs::path& bin, const std::string& configDB, const std::string& logDB) {
    Dir = fs::temp_directory_path() / ("lmr_pages_bench_" + std::to_string(::getpid()));
    fs::create_directories(Dir / "appdata");
    fs::copy_file(exe, Dir / "LmrWorkbenchApp", fs::copy_options::overwrite_existing);
    std::error_code ec;
    fs::create_directory_symlink(bin / "www", Dir / "www", ec);
    std::ofstream(Dir / "ServerConfig.json")
        << R"({"ConfigDBName":")" << configDB << R"(","LogDBName":")" << logDB << R"(","DBUString":")"
        << Env("PGUSER", "postgres") << R"(","DBPString":")" << Env("PGPASSWORD")
        << R"(","InitialAdminPassword":"bench-admin"})";
    Pid = ::fork();
    if (Pid == 0) {
      ::setenv("LMR_COMMON_APPDATA", (Dir / "appdata").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (Dir / "appdata").c_str(), 1);
      FILE* out = std::freopen((Dir / "server.out").c_str(), "w", stdout);
      FILE* err = std::freopen((Dir / "server.err").c_str(), "w", stderr);
      (void)out;
      (void)err;
      const std::string prog = (Dir / "LmrWorkbenchApp").string();
      ::execl(prog.c_str(), prog.c_str(), "--port", "0", "--bind", "127.0.0.1", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 600 && Port == 0; ++i) {
      const std::string text = ReadText(Dir / "server.out");
      const size_t at = text.find("Listening on port ");
      if (at != std::string::npos) Port = static_cast<uint16_t>(std::atoi(text.c_str() + at + 18));
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Port != 0;
  }
  // kB from /proc/<pid>/status ("VmHWM" peak, "VmRSS" now).
  long Status(const char* field) const {
    std::ifstream in("/proc/" + std::to_string(Pid) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(std::string(field) + ":", 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
  }
  void ResetPeak() const { std::ofstream("/proc/" + std::to_string(Pid) + "/clear_refs") << "5"; }
  ~TWorkbench() {
    if (Pid > 0) {
      ::kill(Pid, SIGTERM);
      ::waitpid(Pid, nullptr, 0);
    }
    std::error_code ec;
    if (!Dir.empty()) fs::remove_all(Dir, ec);
  }
};

struct TClient {
  std::string Base, Cookie;
  json Call(const std::string& method, const std::string& path, const json& body = json::object()) {
    lmr::platform::THttpClientRequest r;
    r.Method = method;
    r.Url = Base + path;
    r.TotalTimeoutMs = 600000;
    if (!Cookie.empty()) r.Headers.emplace_back("Cookie", Cookie);
    if (method == "POST") {
      r.Headers.emplace_back("Origin", Base);
      r.ContentType = "application/json";
      r.Body = body.dump();
    }
    auto resp = lmr::platform::HttpRequest(r);
    const std::string set = resp.Header("Set-Cookie");
    if (!set.empty()) Cookie = set.substr(0, set.find(';'));
    if (resp.Status != 200) throw std::runtime_error(method + " " + path + ": " + std::to_string(resp.Status) + " " +
                                                     resp.Error + " " + resp.Body.substr(0, 300));
    return json::parse(resp.Body);
  }
};

}  // namespace

int main() {
  if (Env("PGPORT").empty() && Env("PGHOST").empty()) {
    std::cerr << "needs the throwaway PostgreSQL (PGHOST/PGPORT)\n";
    return 2;
  }
  const fs::path self = fs::canonical("/proc/self/exe").parent_path();
  const fs::path bin = self.parent_path() / "bin";
  const fs::path exe = Env("LMR_BENCH_WORKBENCH", (bin / "LmrWorkbenchApp").string());
  const long long events = std::atoll(Env("LMR_BENCH_EVENTS", "10000000").c_str());
  const int runs = std::max(1, std::atoi(Env("LMR_BENCH_RUNS", "3").c_str()));
  const std::string tag = std::to_string(::getpid());
  const std::string configDB = "lmrcfg_pages_" + tag;
  std::string logDB = Env("LMR_BENCH_LOG_DB");
  const bool ownLog = logDB.empty();
  const bool keep = Env("LMR_BENCH_KEEP") == "1";
  int rc = 0;
  try {
    CreateDatabase(configDB, bin / "Lmr_Database_Postgre_Config_DB_Definitions.sql");
    if (ownLog) {
      logDB = "lmrlog_pages_" + tag;
      CreateDatabase(logDB, bin / "Lmr_Database_Postgre_Log_DB_Definitions.sql");
      FillLogDatabase(logDB, events);
    }
    const std::string total = Value(logDB, "SELECT count(*) FROM log_dex_events");
    const std::string lastDay = Value(logDB, "SELECT max(lfue_event_time)::date FROM log_dex_events");
    const std::string session = Value(logDB,
                                      "SELECT lfue_lmr_user_session_id FROM log_dex_events WHERE lfue_event_time >= "
                                      "(SELECT max(lfue_event_time)::date - 1 FROM log_dex_events) LIMIT 1");
    std::cout << "log database " << logDB << ": " << total << " events, summaries "
              << Value(logDB, "SELECT count(*) FROM summary_dex_metrics") << ", last day " << lastDay << std::endl;

    TWorkbench wb;
    if (!wb.Start(exe, bin, configDB, logDB)) throw std::runtime_error("the workbench did not start: " + exe.string());
    TClient client{"http://127.0.0.1:" + std::to_string(wb.Port)};
    for (int i = 0; i < 600 && client.Call("GET", "/api/session").value("state", "") == "waiting"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto logonStart = Clock::now();
    if (client.Call("POST", "/api/logon", {{"username", "admin"}, {"password", "bench-admin"}}).value("ok", false) != true)
      throw std::runtime_error("logon failed");
    const double logon = Seconds(logonStart);

    // A 30-day range ending at the last event's day, 09:30 (part days at both ends).
    const std::string rangeEnd = lastDay + "T09:30:00";
    const std::string rangeStart = Value(logDB, "SELECT to_char(date '" + lastDay + "' - 30, 'YYYY-MM-DD')") + "T09:30:00";
    struct TPage {
      std::string Page, Api;
      std::function<void()> Call;
    };
    std::vector<TPage> pages = {
        {"overview", "GET /api/page/tabLmrOverviewDashboard", [&] { client.Call("GET", "/api/page/tabLmrOverviewDashboard"); }},
        {"plots and trends", "GET + ApplyChanges tabDEXPlotsAndTrendsDashboard", [&] {
           client.Call("GET", "/api/page/tabDEXPlotsAndTrendsDashboard");
           client.Call("POST", "/api/page/tabDEXPlotsAndTrendsDashboard/ApplyChanges",
                       {{"entityType", "ComputerName|*"}, {"entityName", "PC-0042"}, {"frequency", "hour"},
                        {"plotWindow", 90}, {"metric", "DXR"}});
         }},
        {"rolling: user sessions", "GET tabRollingUserSessionVsDXR", [&] { client.Call("GET", "/api/page/tabRollingUserSessionVsDXR"); }},
        {"rolling: computers", "POST tabRollingComputerVsDXR/Refresh", [&] { client.Call("POST", "/api/page/tabRollingComputerVsDXR/Refresh"); }},
        {"rolling: inventories", "POST tabActiveDesktopAndWebAppInventories/Refresh", [&] {
           client.Call("POST", "/api/page/tabActiveDesktopAndWebAppInventories/Refresh", {{"entityType", "ExeName"}});
         }},
        {"history: HW configs", "GET tabHWConfigsHistoryvsDXR?page=1&size=50", [&] {
           client.Call("GET", "/api/page/tabHWConfigsHistoryvsDXR?page=1&size=50");
         }},
        {"history: HW+SW configs", "GET tabCombinedHWSWConfigsHistoryvsDXR?page=2&size=50", [&] {
           client.Call("GET", "/api/page/tabCombinedHWSWConfigsHistoryvsDXR?page=2&size=50");
         }},
        {"alerts grid", "GET /api/grid/gridLmrAlerts?page=3&size=50", [&] { client.Call("GET", "/api/grid/gridLmrAlerts?page=3&size=50"); }},
        {"reports grid", "GET /api/grid/gridLmrReports?page=1&size=50", [&] { client.Call("GET", "/api/grid/gridLmrReports?page=1&size=50"); }},
        {"session analyser", "Find + GET /api/page/UserSessionAnalyser", [&] {
           client.Call("POST", "/api/page/UserSessionAnalyser/Find", {{"text", session}});
           client.Call("GET", "/api/page/UserSessionAnalyser?id=" + session);
         }},
        {"replay", "POST UserSessionReplay/Initialise", [&] {
           client.Call("POST", "/api/form/UserSessionReplay/Initialise", {{"userSessionId", session}});
         }},
        {"computer analyser", "POST ComputerAnalyser/Analyse (PC-0042)", [&] {
           client.Call("POST", "/api/form/ComputerAnalyser/Analyse", {{"computerName", "PC-0042"}, {"title", "b"}});
         }},
        {"event-range analyser, 30 days", "POST EventRangeAnalyser/Analyse", [&] {
           json r = client.Call("POST", "/api/form/EventRangeAnalyser/Analyse",
                                {{"periodStart", rangeStart}, {"periodEnd", rangeEnd}, {"title", "b"}});
           if (r.contains("message")) throw std::runtime_error(r["message"].get<std::string>());
         }},
    };
    std::printf("\nlogon %.2f s\n\n| page | API | cold s | warm median s | load average |\n|---|---|---|---|---|\n", logon);
    long peak30 = 0;
    for (auto& p : pages) {
      const bool range = p.Page.rfind("event-range", 0) == 0;
      if (range) wb.ResetPeak();
      std::vector<double> times;
      for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        p.Call();
        times.push_back(Seconds(t));
      }
      if (range) peak30 = wb.Status("VmHWM");
      // The first call after the program started is the cold one; the rest are warm.
      const double cold = times.front();
      std::vector<double> warm(times.begin() + (times.size() > 1 ? 1 : 0), times.end());
      std::sort(warm.begin(), warm.end());
      std::printf("| %s | %s | %.3f | %.3f | %s |\n", p.Page.c_str(), p.Api.c_str(), cold, warm[warm.size() / 2],
                  LoadAverage().c_str());
      std::fflush(stdout);
    }
    client.Call("POST", "/api/logoff");
    std::printf("\nworkbench peak RSS during the 30-day analyses: %.1f MB; RSS after logoff %.1f MB\n",
                peak30 / 1024.0, wb.Status("VmRSS") / 1024.0);
  } catch (const std::exception& e) {
    std::cerr << "workbench_pages_bench: " << e.what() << "\n";
    rc = 1;
  }
  if (!keep) {
    DropDatabase(configDB);
    if (ownLog) DropDatabase(logDB);
  } else {
    std::cout << "kept " << configDB << (ownLog ? " and " + logDB : "") << std::endl;
  }
  return rc;
}
