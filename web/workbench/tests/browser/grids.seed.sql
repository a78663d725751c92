-- Alerts, reports, configurations and one user session for the grid pages.
INSERT INTO log_dex_alerts (uxalog_triage_score, uxalog_severity_level, uxalog_severity_level_text,
  uxalog_alert_timestamp, uxalog_alert_name, uxalog_alert_text, uxalog_alert_check_period_start,
  uxalog_alert_check_period_end) VALUES
  (5, 3, 'Critical', '2026-12-01 08:00:00', 'Wait Alert', 'Wait time above threshold', '2026-12-01 07:30:00', '2026-12-01 08:00:00'),
  (3, 2, 'Warning', '2026-12-01 09:00:00', 'Net Alert', 'Network bottlenecks', '2026-12-01 08:00:00', '2026-12-01 09:00:00'),
  (2, 1, 'warning', '2026-12-01 10:00:00', 'CPU Alert', 'CPU <b>busy</b>', '2026-12-01 09:00:00', '2026-12-01 10:00:00');

INSERT INTO log_dex_reports (dxrlog_report_timestamp, dxrlog_report_name, dxrlog_report_text) VALUES
  ('2026-12-02 10:00:00', 'Scripted Report',
   '<html><body><table><tr><td id="cell">Cell text<script>console.log("REPORT-SCRIPT-RAN");parent.document.title="HACKED";</script></td>'
   || '<td><img src="x" onerror="console.log(''REPORT-SCRIPT-RAN'')"></td></tr></table></body></html>'),
  ('2026-12-01 10:00:00', 'Old Report', '<p>old</p>');

INSERT INTO log_computer_config_index (confxlog_config_hash, confxlog_config_type, confxlog_config_friendly_name,
  confxlog_config, confxlog_config_text, confxlog_config_diffs) VALUES
  ('HWHASH01', 'HW', '', '\"Computer_Model\"=\"Latitude\"', '"Computer_Model"="Latitude"', ''),
  ('SWHASH01', 'SW', 'Office', '\"Office\"=\"16\"', '"Office"="16"', '');

INSERT INTO summary_dex_metrics (sument_summary_type, sument_summary_frequency, sument_entity_type,
  sument_entity_name, sument_entity_friendly_name, sument_bucket_name, sument_time_period_start,
  sument_time_period_end, sument_uat_total, sument_uat_count, sument_uwt_total, sument_uwt_count) VALUES
  ('Rolling', '', 'HWConfig|*', 'HWHASH01', 'HWHASH01', 'r1', '2026-12-01 00:00', '2026-12-02 00:00', 100, 1, 12, 1),
  ('Rolling', '', 'SWConfig|*', 'SWHASH01', 'Office', 'r2', '2026-12-01 00:00', '2026-12-02 00:00', 100, 1, 3, 1),
  ('Periodic', 'hour', 'UserSession|*', 'ws01#2#1700000000', '', 'p1', '2026-12-01 09:00', '2026-12-01 10:00', 100, 1, 2, 1),
  ('Periodic', 'hour', 'UserSession|*', 'ws01#2#1700000000', '', 'p2', '2026-12-01 10:00', '2026-12-01 11:00', 100, 1, 6, 1);

INSERT INTO log_dex_events (lfue_Lmr_user_session_id, lfue_event_time, lfue_computer_domain_name, lfue_computer_name,
  lfue_portable, lfue_exe_name, lfue_exe_version, lfue_url_root, lfue_DXR, lfue_active_time, lfue_user_wait_time,
  lfue_cpu_bottleneck_detected, lfue_resource_bottleneck_count, lfue_hardware_config_hash, lfue_software_config_hash) VALUES
  ('ws01#2#1700000000', '2026-12-01 09:15:00', 'DOM', 'WS01', false, 'WINWORD.EXE', ' 16.0 ', '', 4.99, 100, 4.99, false, 0, 'HWHASH01', 'SWHASH01'),
  ('ws01#2#1700000000', '2026-12-01 10:00:00', 'DOM', 'WS01', false, 'WINWORD.EXE', ' 16.0 ', '', 5.0, 100, 5, true, 1, 'HWHASH01', 'SWHASH01'),
  ('ws01#2#1700000000', '2026-12-01 10:30:00', 'DOM', 'WS01', false, 'winword.exe', '16.0', '', 12.0, 100, 12, false, 0, 'HWHASH01', 'SWHASH01');
