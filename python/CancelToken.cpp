// orbelix.CancelToken: the cancel flag of a run or a sweep, raised from any Python thread.
#include <memory>
#include <string>

#include "python/Bindings.h"
#include "python/Worker.h"

void BindCancelToken(py::module_& m) {
    py::class_<CancelToken, std::shared_ptr<CancelToken>>(m, "CancelToken", R"doc(
Cancels the runs and sweeps it is given to (dataset.run(cancel=token),
dataset.sweep(..., cancel=token)) from any thread: a solve or sweep running on another Python
thread stops within a fraction of a second and raises SimulationError ("Simulation
cancelled." or "Sweep cancelled."), leaving the dataset as it was.

    token = orbelix.CancelToken()
    worker = threading.Thread(target=lambda: dataset.sweep(100.0, 500.0, 400, cancel=token))
    worker.start()
    ...
    token.cancel()
    worker.join()

Once cancelled a token stays cancelled: a run given it afterwards is cancelled at its start.
One token may be given to several runs at once; cancel() stops them all.
)doc")
        .def(py::init<>(), "A token that has not been cancelled.")
        .def("cancel", &CancelToken::Cancel, py::call_guard<py::gil_scoped_release>(),
             "Cancels every run and sweep given this token, now and later. Any thread; returns "
             "at once, without waiting for them to stop.")
        .def_property_readonly("cancelled", &CancelToken::Cancelled,
                               "True once cancel() has been called.")
        .def("__repr__", [](const CancelToken& t) {
            return std::string("<orbelix.CancelToken: ") +
                   (t.Cancelled() ? "cancelled" : "not cancelled") + ">";
        });
}
