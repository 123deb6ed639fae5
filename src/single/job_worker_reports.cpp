#include "single/job_worker_reports.h"

#include "single/job_runner.h"

namespace burnbox::single {

void JobWorkerReports::job_log(const std::string& text) { host_.log(text); }

void JobWorkerReports::job_began() { host_.worker_began(); }

void JobWorkerReports::camera_restarts() { host_.camera_restarts(); }

int JobWorkerReports::listed_cameras() const { return host_.listed_cameras(); }

WindowCamera& JobWorkerReports::replacement_camera() { return host_.replacement_camera(); }

}  // namespace burnbox::single
