print("Vellumorph demo")
