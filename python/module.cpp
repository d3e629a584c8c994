// percola's Python bindings (_percola): conversions only; the pure-Python
// package percola/ on top gives the documented interface. Long calls run
// without the GIL on a worker thread while this thread watches for Ctrl-C.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "python/calls.h"

namespace py = pybind11;

namespace {

// Runs work(stop) on a worker thread with the GIL released. Every 50 ms the
// calling thread takes the GIL back for a moment to let Python see its
// signals; a pending KeyboardInterrupt (or any error a handler raised) sets
// stop, the work ends at its next step, and the error is raised here.
template <class Result, class Work>
Result watched(Work work) {
  // stop is the only signal towards the worker. done is guarded by lock, while result and failure
  // are written by the worker and read here only after the join, so they need no lock of their
  // own.
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  bool signalled = false;
  std::optional<Result> result;
  std::exception_ptr failure;
  {
    py::gil_scoped_release release;
    std::thread worker([&] {
      try {
        result.emplace(work(stop));
      } catch (...) {
        // An exception that left the thread function would end the whole process, so it is stored
        // here and thrown again on the calling thread.
        failure = std::current_exception();
      }
      // done is set under the lock, so the change cannot slip in between the waiting thread's test
      // of done and its wait.
      std::lock_guard<std::mutex> hold(lock);
      done = true;
      ended.notify_all();
    });
    std::unique_lock<std::mutex> hold(lock);
    // If the worker finished before the lock was taken, done is already true and the loop is
    // skipped. A spurious wake-up only leads to one more check of the signals.
    while (!done) {
      ended.wait_for(hold, std::chrono::milliseconds(50));
      // Once a signal was seen, the loop only waits for the worker. Python is not asked again,
      // because its error is already pending and must survive until it is raised below.
      if (done || signalled) continue;
      // The lock is released before waiting for the GIL, which another Python thread may hold for
      // long. Otherwise the worker could not report its end meanwhile.
      hold.unlock();
      {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) {
          signalled = true;
          stop.store(true);
        }
      }
      hold.lock();
    }
    hold.unlock();
    // The join comes before every exit from here on, since the work refers to locals of this
    // function and of its caller.
    worker.join();
  }
  // The GIL is held again here, which error_already_set needs to pick up the pending Python error.
  // A signal wins over a failure or a result that the worker also left.
  if (signalled) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
  // With neither a signal nor a failure, the worker must have filled result. The optional spares
  // Result a default constructor.
  return std::move(*result);
}

[[noreturn]] void refuse(const python::Refusal& r) {
  // The exception object is built first so that it can carry the key as an attribute. It is then
  // set as the pending error, which error_already_set takes over.
  py::object error = py::module_::import("builtins").attr("ValueError")(r.text);
  error.attr("key") = r.key;
  PyErr_SetObject(PyExc_ValueError, error.ptr());
  throw py::error_already_set();
}

template <class T>
T orRefuse(std::variant<T, python::Refusal>&& v) {
  // Raising touches Python objects and needs the GIL. The worker therefore returns a Refusal as
  // plain data, and this is called after watched has returned.
  if (auto* r = std::get_if<python::Refusal>(&v)) refuse(*r);
  return std::move(std::get<T>(v));
}

template <class T>
py::array_t<T> array(const std::vector<T>& v) {
  // Given no base object, array_t copies the data, so the array stays valid after the vector is
  // gone.
  return py::array_t<T>(static_cast<py::ssize_t>(v.size()), v.data());
}

// Both arms are cast to py::object because float_ and none share no type that the conditional
// operator could choose.
py::object optional(const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::object(py::none()); }

}  // namespace

PYBIND11_MODULE(_percola, m) {
  m.doc() = "percola's libraries: cases, runs, sweeps and fits (use the package percola)";

  // No constructor is bound, so Python gets a CaseInputs only from read_case or case_from_toml,
  // after the checks made there.
  py::class_<python::CaseInputs>(m, "CaseInputs")
      .def_property_readonly("warnings", [](const python::CaseInputs& c) { return c.c.warnings; })
      .def("to_toml", &python::caseText);

  m.def("read_case", [](const std::string& path) { return orRefuse(python::readCase(path)); }, py::arg("path"));
  m.def("case_from_toml", [](const std::string& text) { return orRefuse(python::caseFromText(text)); },
        py::arg("text"));

  py::class_<python::RunOutcome, std::shared_ptr<python::RunOutcome>>(m, "RunOutcome")
      .def_property_readonly("failure",
                             [](const python::RunOutcome& r) -> py::object {
                               if (!r.failure) return py::none();
                               const python::RunError& f = *r.failure;
                               // Both forms have the same four places: code, message, step, time.
                               // None marks what the scheme does not have, so the Python side can
                               // unpack them alike.
                               if (f.conservative) return py::make_tuple(py::none(), f.message, py::none(), f.time);
                               return py::make_tuple(f.code, f.message, f.step, py::none());
                             })
      .def_readonly("interrupted", &python::RunOutcome::interrupted)
      .def("volumes_csv", &python::volumesText)
      .def("summary_json", &python::summaryText)
      .def(
          "write_fields",
          [](const python::RunOutcome& r, const std::string& path) {
            return python::failureOf(python::writeFields(r, path));
          },
          py::arg("path"))
      .def(
          "write",
          [](const python::RunOutcome& r, const std::string& dir, bool plots) {
            return python::failureOf(python::writeOutputs(r, dir, plots));
          },
          py::arg("dir"), py::arg("plots"));

  m.def(
      "run",
      [](const python::CaseInputs& c) {
        // The shared_ptr matches the holder declared for the class, so the record passes to Python
        // without being copied. A run that fails raises nothing here and shows it through the
        // failure property.
        return watched<std::shared_ptr<python::RunOutcome>>([&c](const std::atomic<bool>& stop) {
          return std::make_shared<python::RunOutcome>(python::runCase(c, stop));
        });
      },
      py::arg("case"));

  m.def(
      "sweep",
      [](const std::string& file, int jobs) {
        auto out = watched<std::variant<python::SweepOutcome, python::Refusal>>(
            [&](const std::atomic<bool>& stop) { return python::sweep(file, jobs, stop); });
        const python::SweepOutcome s = orRefuse(std::move(out));
        return py::make_tuple(s.table, s.complete);
      },
      py::arg("file"), py::arg("jobs"));

  m.def(
      "fit",
      [](const std::string& file, int jobs) {
        auto out = watched<std::variant<python::FitOutcome, python::Refusal>>(
            [&](const std::atomic<bool>& stop) { return python::fit(file, jobs, stop); });
        const python::FitOutcome f = orRefuse(std::move(out));
        py::dict d;
        d["names"] = f.names;
        d["estimate"] = f.estimate;
        py::list se, corr;
        for (const auto& v : f.stdError) se.append(optional(v));
        // The matrix becomes a list of lists instead of an array, so that an entry without a value
        // can be None.
        for (const auto& row : f.correlation) {
          py::list r;
          for (const auto& v : row) r.append(optional(v));
          corr.append(r);
        }
        d["std_error"] = se;
        d["correlation"] = corr;
        d["not_identifiable"] = f.notIdentifiable;
        d["converged"] = f.converged;
        d["reason"] = f.reason;
        d["advice"] = f.advice;
        d["starts_csv"] = f.startsCsv;
        d["end"] = f.end;
        d["seconds"] = array(f.seconds);
        d["measured"] = array(f.measured);
        d["initial"] = array(f.initial);
        d["fitted"] = array(f.fitted);
        d["rmse"] = f.rmse;
        d["iterations"] = f.iterations;
        d["evaluations"] = f.evaluations;
        d["fit_json"] = f.fitJson;
        return d;
      },
      py::arg("file"), py::arg("jobs"));
}
