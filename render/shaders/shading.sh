// Maths shared by several of the renderer's shaders. Functions take their uniforms as arguments
// so that every shader declares only the uniforms it reads.
//
// View space, as the world code delivers it: x to the right, y the depth in front of the camera,
// z up. A view-space point lands on the 640 x 480 picture at 320 + focal x / y, 240 - focal z / y.

// Clip position of a view-space point: camera = (x scale, z scale, depth scale, depth offset),
// shake = clip-space offset of the picture (x, y). After the divide by p.y the depth is
// 1.0001 - 10.001 / p.y (near plane 10, far plane 100000), as the sprites get on the processor.
vec4 projectViewPoint(vec3 p, vec4 camera, vec4 shake)
{
	return vec4(camera.x * p.x + shake.x * p.y
		, camera.y * p.z + shake.y * p.y
		, camera.z * p.y + camera.w
		, p.y
		);
}

// How strongly the flashlight lights a view-space point, not clamped to 1.
// spotPlace = (place, on), spotAim = (unit direction, range), spotColour = (colour, cone).
float spotFactorAt(vec3 p, vec4 spotPlace, vec4 spotAim, vec4 spotColour)
{
	if (spotPlace.w < 0.5)
	{
		return 0.0;
	}
	vec3 d = p - spotPlace.xyz;
	float h = dot(d, spotAim.xyz);
	if (h <= 25.0 || h >= spotAim.w)
	{
		return 0.0;
	}
	float r = length(d - spotAim.xyz * h);
	float q = 128.0 * r / h;
	return max(2.0 * (1.0 - q * q / spotColour.w - h / spotAim.w), 0.0);
}

// The background picture: the unlit layer brightened by the lit layer where the light map shines,
// then blended toward the lit layer by the light level.
vec4 litPictureColour(vec4 base, vec4 lit, vec3 beam, float lightLevel)
{
	vec3 c = min(base.rgb + lit.rgb * beam, vec3_splat(1.0));
	return mix(vec4(c, base.a), lit, lightLevel);
}
