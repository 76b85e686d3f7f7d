// The second window on Windows, "Timeline and checks": the same drawing as
// the Qt window's, from the same core (timeline_layout.h), painted with GDI;
// following live or paused and scrolled, zoom, two cursors, the findings as
// they come (a click goes there), the profile with each threshold and the
// time scale editable, and saving the session as CSV and the drawing as PNG.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "gdi_handles.h"
#include "lesson_session.h"
#include "timeline_layout.h"

namespace brindel::win32 {

// The session since RUN written to path as CSV; false (and a box on owner) if it cannot.
bool SaveSessionCsv(HWND owner, const timeline::LessonSession& session, const std::wstring& path);
// Asks where, then saves; the main window's menu and the timeline window both.
void ChooseAndSaveSession(HWND owner, const timeline::LessonSession& session);

class CTimelineWindow {
 public:
  // owner: the main window; the timeline window closes with it.
  CTimelineWindow(timeline::LessonSession& session, HWND owner);
  ~CTimelineWindow();
  CTimelineWindow(const CTimelineWindow&) = delete;
  CTimelineWindow& operator=(const CTimelineWindow&) = delete;

  // Shows it (again) and brings it to the front.
  void Show();
  [[nodiscard]] HWND Hwnd() const { return m_hWnd; }
  [[nodiscard]] HWND FindingsList() const { return m_list; }
  [[nodiscard]] HWND ProfileList() const { return m_profile; }
  [[nodiscard]] const timeline::TimelineView& View() const { return m_view; }
  [[nodiscard]] std::optional<timeline::Millis> CursorA() const { return m_cursorA; }
  [[nodiscard]] std::optional<timeline::Millis> CursorB() const { return m_cursorB; }
  // The line under the drawing: the time between the cursors, or how to set them.
  [[nodiscard]] std::wstring CursorLine() const;
  // Where the drawing is, in client coordinates.
  [[nodiscard]] RECT CanvasRect() const { return m_canvas; }
  [[nodiscard]] int PlaceOf(timeline::Millis timeMs) const;

  void TogglePause();
  void GoToFinding(int index);
  bool SaveCsv(const std::wstring& path);
  // The drawing as a PNG; false (and a box) if it cannot be written.
  bool SavePng(const std::wstring& path);
  // The time scale's and the thresholds' edit boxes (seconds), in the order
  // of timeline::kThresholdFields; a changed box checks the session again
  // once it loses the focus.
  [[nodiscard]] HWND TimeScaleBox() const { return m_timeScale; }
  [[nodiscard]] const std::vector<HWND>& ThresholdBoxes() const { return m_thresholds; }
  void ApplyThresholds();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void LayOut();
  void Refresh();
  void OnCommand(int id, int code);
  void OnClick(int x, int y);
  void OnKey(UINT key);
  void Scroll(timeline::Millis deltaMs);
  void ChooseProfile(int index);
  void ShowThresholds(const checker::Thresholds& limits);
  void Paint(HDC dc) const;
  [[nodiscard]] timeline::TimelineGeometry Geometry() const;

  timeline::LessonSession& m_session;
  timeline::TimelineView m_view;
  HWND m_hWnd = nullptr;
  HWND m_list = nullptr;
  HWND m_profile = nullptr;
  HWND m_pause = nullptr;
  HWND m_timeScale = nullptr;
  std::vector<HWND> m_labels;  // the edit boxes' names, the time scale's first
  std::vector<HWND> m_thresholds;
  RECT m_canvas{};
  RECT m_cursorLine{};
  FontHandle m_font;        // the controls'
  int m_fontPixels = 0;     // the drawing's font, as laid out for its size
  std::optional<timeline::Millis> m_cursorA;
  std::optional<timeline::Millis> m_cursorB;
  std::size_t m_findingsShown = 0;
};

}  // namespace brindel::win32
