-- Summaries, events, alerts and configurations around the time the test runs.
CREATE TEMP TABLE t_now AS SELECT (now() AT TIME ZONE 'utc')::timestamp(0) AS n;
INSERT INTO summary_dex_metrics (sument_summary_type, sument_summary_frequency, sument_entity_type, sument_entity_name,
  sument_bucket_name, sument_time_period_start, sument_time_period_end, sument_uat_total, sument_uat_count,
  sument_uwt_total, sument_uwt_count)
SELECT t, f, et, en, b, n - s::interval, n - e::interval, uat, 4, uwt, 4 FROM t_now, (VALUES
  ('Rolling', '', 'UserSession|*', 'WS01#alice#1', 'r1', '60 min', '5 min', 100, 4.99),
  ('Rolling', '', 'UserSession|*', 'WS01#bob#2', 'r2', '60 min', '5 min', 100, 5.0),
  ('Rolling', '', 'UserSession|*', 'WS02#carol#3', 'r3', '60 min', '5 min', 100, 5.01),
  ('Rolling', '', 'UserSession|*', 'WS02#dave#4', 'r4', '60 min', '5 min', 100, 10.0),
  ('Rolling', '', 'UserSession|*', 'WS03#erin#5', 'r5', '60 min', '5 min', 100, 10.01),
  ('Rolling', '', 'All|*', 'All', 'r6', '1 day', '5 min', 1000000, 90061.4),
  ('Rolling', '', 'ExeName|*', 'chrome.exe', 'r7', '60 min', '5 min', 7200, 72),
  ('Rolling', '', 'ExeName|*', 'excel.exe', 'r8', '60 min', '5 min', 36000, 3600),
  ('Rolling', '', 'ExeName|*', 'notepad.exe', 'r9', '60 min', '5 min', 3600, 720),
  ('Rolling', '', 'ComputerName|*', 'WS01', 'r10', '60 min', '5 min', 100, 12),
  ('Rolling', '', 'ComputerName|*', 'WS02', 'r11', '60 min', '5 min', 100, 3),
  ('Rolling', '', 'ComputerName|*', '<img src=x onerror="document.title=1">', 'r12', '60 min', '5 min', 100, 1),
  ('Periodic', 'day', 'All|*', 'All', 'p1', '5 days', '4 days', 100, 2),
  ('Periodic', 'day', 'All|*', 'All', 'p2', '4 days', '3 days', 100, 4),
  ('Periodic', 'day', 'All|*', 'All', 'p3', '3 days', '2 days', 100, 7),
  ('Periodic', 'day', 'All|*', 'All', 'p4', '2 days', '1 day', 100, 12),
  ('Periodic', 'hour', 'All|*', 'All', 'p5', '2 hours', '1 hour', 100, 3)
) AS v(t, f, et, en, b, s, e, uat, uwt);
INSERT INTO log_dex_events (lfue_event_type, lfue_event_time, lfue_computer_domain_name, lfue_computer_name,
  lfue_user_domain_name, lfue_username, lfue_Lmr_user_session_id, lfue_exe_name)
SELECT 'ActiveTime', n - interval '2 hours', 'D', 'WS01', 'D', 'alice', 'WS01#alice#1', 'chrome.exe' FROM t_now
UNION ALL SELECT 'ActiveTime', n - interval '1 hour', 'D', 'WS02', 'D', 'bob', 'WS02#bob#2', 'excel.exe' FROM t_now;
INSERT INTO log_dex_alerts (uxalog_alert_name, uxalog_alert_timestamp)
SELECT 'old', n - interval '40 days' FROM t_now UNION ALL SELECT 'new', n - interval '1 hour' FROM t_now;
