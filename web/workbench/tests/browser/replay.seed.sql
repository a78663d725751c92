-- A session of three "ActiveTime" events on CORP\PC-01 (DXR 2, 7.5, 12.5), one on CORP\XPC-02
-- and one on CORP\ABC-03.
INSERT INTO log_dex_events (lfue_event_type, lfue_epoch_timestamp, lfue_event_time, lfue_local_event_time,
  lfue_time_zone_bias, lfue_computer_domain_name, lfue_computer_name, lfue_user_domain_name, lfue_username,
  lfue_Lmr_user_session_id, lfue_exe_name, lfue_exe_path, lfue_url, lfue_url_root, lfue_window_title,
  lfue_window_class, lfue_window_rect, lfue_active_time, lfue_user_wait_time, lfue_DXR,
  lfue_cpu_bottleneck_detected, lfue_ram_bottleneck_detected, lfue_disk_bottleneck_detected,
  lfue_net_bottleneck_detected, lfue_resource_bottleneck_count) VALUES
('ActiveTime', 1707991200000, '2024-02-15 10:00:00', '2024-02-15 11:00:00', 1, 'CORP', 'PC-01', 'CORP', 'anna',
  'SESS-REPLAY-1', 'winword.exe', 'C:\Office\winword.exe', '', '', 'Report.docx - Word', 'OpusApp',
  '0:0:1920:1080|480:270:1440:810', 10, 0.2, 2, false, false, false, false, 0),
('ActiveTime', 1707991260000, '2024-02-15 10:01:00', '2024-02-15 11:01:00', 1, 'CORP', 'PC-01', 'CORP', 'anna',
  'SESS-REPLAY-1', 'chrome.exe', 'C:\Chrome\chrome.exe', 'https://intranet.example/wiki', 'intranet.example',
  'Wiki - Chrome', 'Chrome_WidgetWin_1', '0:0:1920:1080|0:0:1920:1080', 10, 0.75, 7.5, true, false, false, false, 1),
('ActiveTime', 1707991320000, '2024-02-15 10:02:00', '2024-02-15 11:02:00', 1, 'CORP', 'PC-01', 'CORP', 'anna',
  'SESS-REPLAY-1', 'excel.exe', 'C:\Office\excel.exe', '', '', 'Budget.xlsx - Excel', 'XLMAIN',
  '0:0:1920:1080|0:0:960:540', 10, 1.25, 12.5, false, true, false, true, 2),
('ActiveTime', 1707998400000, '2024-02-15 12:00:00', '2024-02-15 13:00:00', 1, 'CORP', 'XPC-02', 'CORP', 'ben',
  'SESS-2', 'excel.exe', 'C:\Office\excel.exe', '', '', 'Sheet', 'XLMAIN', '0:0:800:600|0:0:400:300',
  10, 0.84, 8.4, false, false, true, false, 1),
('ActiveTime', 1708084800000, '2024-02-16 12:00:00', '2024-02-16 13:00:00', 1, 'CORP', 'ABC-03', 'CORP', 'cid',
  'SESS-3', 'notepad.exe', 'C:\Windows\notepad.exe', '', '', 'Notes', 'Notepad', '0:0:800:600|0:0:400:300',
  10, 1, 10, false, false, false, false, 0);

-- An alert over the session's morning: its date range opens the event-range analyser.
INSERT INTO log_dex_alerts (uxalog_triage_score, uxalog_severity_level, uxalog_severity_level_text,
  uxalog_alert_timestamp, uxalog_alert_name, uxalog_alert_text, uxalog_alert_check_period_start,
  uxalog_alert_check_period_end) VALUES
  (5, 3, 'Critical', '2024-02-15 12:00:00', 'Replay Alert', 'Wait time above threshold', '2024-02-15 09:00:00',
   '2024-02-15 12:00:00');
